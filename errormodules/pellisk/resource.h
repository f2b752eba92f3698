// String ids of Pellisk, the XCP-on-USB device's error texts, beyond those every error-string
// module carries (../registration/ErrorStringIds.h).
#pragma once

#include "../registration/ErrorStringIds.h"

// IF_DATA of the USB transport
#define IDS_NO_STIM_SUPPORT 600
#define IDS_USB_IF_DATA_INVALID 601
#define IDS_USB_IF_DATA_MISSING 602
#define IDS_USB_ENDPOINTS_IDENTICAL 603
#define IDS_USB_IF_DATA_IMPORT_FAILED 604
#define IDS_USB_IF_DATA_INIT_FAILED 605
#define IDS_USB_IF_DATA_RESTORE_FAILED 606

// The USB device and its connection
#define IDS_USB_DEVICE_NOT_FOUND 701
#define IDS_USB_DEVICE_READY 702
#define IDS_USB_DEVICE_CONFIG_INVALID 703
#define IDS_USB_DEVICE_DISCONNECTED 704
#define IDS_USB_DEVICE_RECONNECTED 705

// The USBIO driver
#define IDS_USB_ENDPOINT_CONNECT_FAILED 800
#define IDS_PROPERTY_RANGE_EXCEEDED 801
#define IDS_USBIO_API_VERSION_RANGE 802
#define IDS_USBIO_API_VERSION_INVALID 803
#define IDS_USB_DEVICE_OPEN_FAILED 804
