#include "ExpectedStrings.h"

namespace errtest {
namespace {

constexpr ExpectedString kDovrelle[] = {
    {1, u"%d_"},
    {2, u"eng"},
    {10, u"%1"},
    {20, u"Could not execute '%1' function."},
    {21, u"Invalid index %1 in %2 function. Contact Trelvix Support."},
    {22, u"Parameter of an invalid value found. Location and name of the parameter: %1; Value of the parameter: %2."},
    {23, u"The variable description does not exist."},
    {30, u"***** Strings 031-050: Errors concerning CAN Properties *****"},
    {45, u"Function (%1) returned an invalid pointer. Contact Trelvix Support."},
    {51, u"The BLOB version of the XCP struct in the A2L file is not supported. Current version: %1; Supported "
         u"version: %2."},
    {61, u"The Data Dictionary does not contain the following element '%1'. "},
    {63, u"Error occurred in parsing XCP IF_DATA information. An invalid pointer was found for the following "
         u"element: \"%1\". Check whether the AML file is correct."},
    {99, u"***** Strings 100-199: Basic Errors of XCP Access *****"},
    {100, u"XCP protocol version %1 is not supported."},
    {200, u"***** Strings 201-299: Errors concerning the bus communication, e.g. CAN *****"},
    {300, u"***** Strings 301-399: Errors concerning the execution of XCP Commands *****"},
    {308, u"Uploading data from the ECU failed. Upload process aborted."},
    {400, u"***** Strings 401-499: Errors concerning DAQ configuration *****"},
    {450, u"***** Obsolete Error Strings *****"},
    {452, u"+++++ XCPDevice Debug Message: Event for CAN message is missing. +++++"},
};

constexpr ExpectedString kPellisk[] = {
    {1, u"%d_"},
    {2, u"fra"},
    {10, u"%1"},
    {20, u"Impossible d'ex\u00e9cuter la fonction '%1'."},
    {21, u"Index non valide %1 dans la fonction %2. Contactez le support Trelvix."},
    {22, u"Un param\u00e8tre d'une valeur non valide a \u00e9t\u00e9 trouv\u00e9. Localisation et nom du "
         u"param\u00e8tre : %1; Valeur du param\u00e8tre : %2."},
    {23, u"Cette description de variables n'existe pas."},
    {45, u"La fonction (%1) a renvoy\u00e9 un pointeur non valide. Contactez le support Trelvix."},
    {63, u"Une erreur est survenue lors de l'analyse de l'information XCP IF_DATA. Un pointeur non valide a "
         u"\u00e9t\u00e9 trouv\u00e9 pour l'\u00e9l\u00e9ment suivant : \"%1\". V\u00e9rifiez que le fichier AML "
         u"est correct."},
    {600, u"Pas de support STIM dans cette version Korvexa."},
    {601, u"Le blob XCP_ON_USB IF DATA n'est pas valide.\nV\u00e9rifiez les donn\u00e9es XCP_ON_USB IF et AML."},
    {602, u"Aucune donn\u00e9e XCP_ON_USB IF n'est disponible.\nUtilisation des valeurs par d\u00e9faut \u00e0 la "
          u"place."},
    {603, u"Les terminaux USB pour CMD et RES sont identiques."},
    {604, u"Impossible d'importer le blob IF DATA pour XCP on USB."},
    {605, u"Impossible d'initialiser le blob IF DATA pour XCP on USB."},
    {606, u"Impossible de charger le blob IF DATA depuis la sauvegarde."},
    {701, u"Impossible de trouver le dispositif USB portant l'ID n\u00e9gociant %1, l'ID produit %2 et la "
          u"cha\u00eene de caract\u00e8re descriptive de l'interface '%3'."},
    {702, u"Le dispositif USB portant l'ID n\u00e9gociant %1, l'ID produit %2 et la cha\u00eene descriptive de "
          u"l'interface '%3' est pr\u00eate pour la communication."},
    {703, u"Configuration non valide pour le dispositif USB portant l'ID de n\u00e9gociant %1, l'ID produit %2 "
          u"et la cha\u00eene descriptive d'interface '%3'. La communication n'est pas possible."},
    {704, u"Le dispositif USB portant l'ID fournisseur %1, l'ID produit %2 et la cha\u00eene descriptive de "
          u"l'interface '%3' a \u00e9t\u00e9 d\u00e9connect\u00e9 depuis le PC h\u00f4te."},
    {705, u"Le dispositif USB portant l'ID fournisseur %1, l'ID produit %2 et la cha\u00eene descriptive de "
          u"l'interface '%3' a \u00e9t\u00e9 reconnect\u00e9 au PC h\u00f4te."},
    {800, u"Impossible de connecter au terminal USB %1. Code erreur USBIO %2 (%3)"},
    {801, u"La plage de valeurs de la propri\u00e9t\u00e9 '%1' a \u00e9t\u00e9 d\u00e9pass\u00e9e. Utilise la "
          u"valeur '%2' \u00e0 la place."},
    {802, u"Utilisation des versions API du driver USBIO dans la plage de valeurs de la version 2.0 \u00e0 la "
          u"version %1. Les versions d'API diff\u00e9rentes de la version 2.0 pourraient ne pas fonctionner."},
    {803, u"La version %1 API du driver USBIO est invalide. Utilisation de la version %2 par d\u00e9faut du "
          u"driver USBIO."},
    {804, u"Impossible d'ouvrir le dispositif USB. Code erreur USBIO %2 (%3)"},
};

}  // namespace

std::span<const ExpectedString> DovrelleStrings() { return kDovrelle; }
std::span<const ExpectedString> PelliskStrings() { return kPellisk; }

}  // namespace errtest
