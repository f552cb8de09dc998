/*
 * Defines the logging category that the repair's messages are filtered under.
 */
#include "RepairLog.h"

Q_LOGGING_CATEGORY(lcRepair, "tandem.repair")
