/*
 * Defines the two names the header declares, each with its own identifier as text.
 */
#include "AppManager/NotificationNames.h"

const NSNotificationName NotificationNameMenuBoxHoverChanged = "NotificationNameMenuBoxHoverChanged";
const NSNotificationName NotificationNameReleaseRAM = "NotificationNameReleaseRAM";
