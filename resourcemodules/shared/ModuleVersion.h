// Version data shared by the version blocks of the resource modules.
#pragma once

#define QX_MODULE_VERSION 1,0,0,0
#define QX_MODULE_VERSION_TEXT "1.0.0.0"
#define QX_COMPANY_NAME "Trelvix"
#define QX_PRODUCT_NAME "Korvexa"
#define QX_COPYRIGHT "Copyright (C) Trelvix"

// The version texts are French, in UTF-16 (code page 1200).
#define QX_VERSION_BLOCK "040c04b0"
#define QX_VERSION_TRANSLATION 0x040C, 1200

// Manifest resource of a DLL: the loader reads its dependencies when it loads the module.
#define QX_DLL_MANIFEST_ID 2
