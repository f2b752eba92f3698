// Resource ids of the XML device templates that both device resource modules carry.
// The device components find them by these ids under the resource type RT_HTML.
#pragma once

// RT_HTML as a number: the resource compiler takes the type name literally otherwise.
#define QX_RT_HTML 23

#define IDR_TEMPLATE_NODETREE 206
#define IDR_TEMPLATE_PROPERTIES 207
#define IDR_TEMPLATE_PAGES 208
#define IDR_TEMPLATE_MENU 212
