// Resource ids of Sorvell, the resource module of the variables-management component.
#pragma once

// Menus
#define IDR_MENU_VARIABLES_MANAGEMENT  5001
#define IDR_MENU_SELECTION_CONTROL     5006
#define IDR_MENU_LABEL_LIST_EDITOR     5025
#define IDR_MENU_DEVICE                5028
#define IDR_MENU_VARIABLE_DESCRIPTION  5029
#define IDR_MENU_SELECT_DESCRIPTION    5045

// The one item of the variables-management menu.
#define ID_VARIABLES_MANAGEMENT        65535

// Dialogs
#define IDD_LABEL_LIST_BUTTONS         5012
#define IDD_CHECKED_VARIABLES          5032
#define IDD_SELECT_DESCRIPTION         5045

// Dialog controls without a prompt string of their own
#define IDC_CONFIGURE_CHECKED          5032
#define IDC_DEACTIVATE_ALL             5033
#define IDC_IMPORT_DESCRIPTION         5045
#define IDC_REMOVE_DESCRIPTION         5046
#define IDC_DESCRIPTION_LIST           5048

// Bitmaps
#define IDB_TOOLBAR                    5002
#define IDB_REMOVE_FROM_LABEL_LIST     5020
#define IDB_ADD_TO_LABEL_LIST          5021
#define IDB_IMPORT_LABEL_LIST          5022
#define IDB_EXPORT_LABEL_LIST          5023

// Strings; a command, button or list view with the same id shares the constant, and the
// string is its prompt (status-bar text, line feed, tooltip).
#define IDS_DOCTYPE_DATA_DICTIONARY             5000
#define IDS_VARIABLES_TITLE                     5005
#define IDS_VARIABLE_DESCRIPTION                5010
#define IDC_ADD_TO_LABEL_LIST                   5011
#define IDC_REMOVE_FROM_LABEL_LIST              5013
#define IDS_PARAMETERS                          5017
#define IDS_MEASUREMENTS                        5018
#define IDS_LABEL_LIST                          5019
#define IDC_IMPORT_LABEL_LIST                   5024
#define IDC_EXPORT_LABEL_LIST                   5026
#define IDS_CALCULATED_VARIABLES_PATH           5030
#define IDC_DESCRIPTION_DETAILS                 5050
#define IDS_DESCRIPTION_FILES                   5051
#define IDS_FILE_NAME                           5052
#define IDS_FILE_PATH                           5053
#define IDS_FILE_DATE                           5054
#define IDS_FILE_TYPE                           5055
#define IDS_EPROM_ID                            5056
#define IDS_IMPORT_PROGRESS                     5060
#define IDS_RELOAD_PROGRESS                     5061
#define IDS_ACTIVATE_PROGRESS                   5062
#define IDS_PROJECT_NAME                        5063
#define IDS_PROJECT_DESCRIPTION                 5064
#define IDS_HEADER_DESCRIPTION                  5065
#define IDS_HEADER_VERSION                      5066
#define IDS_HEADER_PROJECT_NUMBER               5067
#define IDS_MODULE_NAME                         5068
#define IDS_MODULE_DESCRIPTION                  5069
#define ID_DESCRIPTION_NEW                      34400
#define IDS_SELECTVARIABLEDESCRIPTION_PPG_EPKID 34401
#define ID_VIEW_LABEL_LIST                      34404
#define ID_LABELS_REMOVE_SELECTED               34405
#define ID_LABELS_REMOVE_ALL                    34406
#define ID_LABELS_IMPORT                        34407
#define ID_LABELS_EXPORT                        34408
#define ID_LABELS_NEW                           34409
#define ID_DESCRIPTION_ADD                      34410
#define ID_DESCRIPTION_ACTIVATE                 34411
#define ID_VIEW_VARIABLES                       34412
#define ID_DESCRIPTION_EPK                      34413
#define ID_DESCRIPTION_REPLACE                  34414
#define ID_DESCRIPTION_RELOAD                   34415
#define ID_DESCRIPTION_REMOVE                   34416
#define ID_FILTER_WILDCARD                      40206
#define ID_FILTER_DIALOG                        40211
#define ID_FILTER_UNMEASURED                    40212
#define ID_FILTER_MEASURED                      40213
#define ID_FILTER_OFF                           40214
#define ID_VARIABLE_INFO                        40215
