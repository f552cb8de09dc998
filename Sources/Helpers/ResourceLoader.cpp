#include "ResourceLoader.h"

#include <QtGlobal>

#include <mutex>

// Q_INIT_RESOURCE has to be used outside any namespace.
static void registerResources()
{
    Q_INIT_RESOURCE(resources);
    Q_INIT_RESOURCE(translations);
    Q_INIT_RESOURCE(map);
}

void loadResources()
{
    static std::once_flag once;
    std::call_once(once, registerResources);
}
