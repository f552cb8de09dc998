#include "CliOutput.h"
#include "Commands.h"

int runProbe(const QStringList &args)
{
    return cli::fail("probe is not available yet");
}
