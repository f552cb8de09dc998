#include "CompositeExport.h"

ExportResult exportComposite(const ExportRequest &, const ExportProgress &)
{
    ExportResult result;
    result.error = QStringLiteral("composite export is not available in this build");
    return result;
}
