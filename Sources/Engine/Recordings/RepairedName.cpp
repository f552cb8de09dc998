#include "RepairedName.h"

namespace {

const QLatin1String kRepaired("_repaired");

// Where the extension starts in the last component of path; its length when there is none.
int extensionAt(const QString &path)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    return dot > slash + 1 ? dot : path.size();
}

}  // namespace

QString repairedCopyPath(const QString &path)
{
    QString copy = path;
    return copy.insert(extensionAt(path), kRepaired);
}

QString originalOfRepairedCopy(const QString &path)
{
    const int at = extensionAt(path);
    if (at < kRepaired.size() || QStringView(path).mid(at - kRepaired.size(), kRepaired.size()) != kRepaired)
        return {};
    QString original = path;
    return original.remove(at - kRepaired.size(), kRepaired.size());
}
