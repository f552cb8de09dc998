/*
 * Defines the logging categories that the header declares for the parsers.
 */
#include "ParserLogging.h"

Q_LOGGING_CATEGORY(lcMp4, "tandem.mp4")
Q_LOGGING_CATEGORY(lcBytes, "tandem.bytes")
