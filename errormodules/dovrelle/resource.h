// String ids of Dovrelle, the XCP device's error texts, beyond those every error-string module
// carries (../registration/ErrorStringIds.h). A header row names each range of ids and stands
// just below its first id.
#pragma once

#include "../registration/ErrorStringIds.h"

#define IDS_HEADER_CAN_PROPERTIES 30  // 031-050
#define IDS_BLOB_VERSION_UNSUPPORTED 51
#define IDS_DICTIONARY_ELEMENT_MISSING 61
#define IDS_HEADER_BASIC_ERRORS 99  // 100-199
#define IDS_PROTOCOL_VERSION_UNSUPPORTED 100
#define IDS_HEADER_BUS_COMMUNICATION 200  // 201-299
#define IDS_HEADER_COMMAND_EXECUTION 300  // 301-399
#define IDS_UPLOAD_FAILED 308
#define IDS_HEADER_DAQ_CONFIGURATION 400  // 401-499
#define IDS_HEADER_OBSOLETE 450
#define IDS_DEBUG_CAN_EVENT_MISSING 452
