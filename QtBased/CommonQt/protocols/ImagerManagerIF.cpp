/*
 * Keeps the pointer to the current manager and answers what can be told of imager types without
 * one: names, keys, the supported list and the application class to read from XML. Both text
 * tables and the factory depend on the type numbers, so a new type must be added to each of them
 * and to the range check.
 */
#include "protocols/ImagerManagerIF.h"

#include "protocols/Application.h"
#include "settings/DeveloperMode.h"
#include "settings/FKSettings.h"

#include <QChar>

#include <atomic>
#include <memory>

namespace {

std::atomic<ImagerManagerIF*> gInstance{nullptr};

// Both tables are in type order from 1, read at type - 1 after isKnownType: type 3 takes entry 2.
// The %1 becomes the trade mark sign, which fromLatin1 could not carry in the literal.
const char* const kTypeNames[] = {"Vostrin Nimbra%1 Imager", "Tolvar%1 KQ+", "Brannoc%1 KQT+", "Tolvar%1 VM"};
const char* const kTypeKeys[] = {"NM", "Tolvar KQ+", "Brannoc KQT+", "PNV"};

bool isKnownType(int type)
{
    return type >= ImagerManagerIF::NimbraImagerType && type <= ImagerManagerIF::PendrelImagerType;
}

} // namespace

ImagerManagerIF::~ImagerManagerIF() = default;

ImagerManagerIF* ImagerManagerIF::instance()
{
    return gInstance.load();
}

int ImagerManagerIF::defaultImagerInEffect()
{
    // The pointer is loaded once, so the test and the call use the same manager.
    if (ImagerManagerIF* manager = instance())
        return manager->defaultImagerType();
    return FKSettings().defaultImager();
}

void ImagerManagerIF::setInstance(ImagerManagerIF* manager)
{
    gInstance.store(manager);
}

QString ImagerManagerIF::imagerTypeName(int type)
{
    if (!isKnownType(type))
        return QString();
    return QString::fromLatin1(kTypeNames[type - 1]).arg(QChar(0x2122));
}

std::string ImagerManagerIF::imagerTypeKey(int type)
{
    return isKnownType(type) ? kTypeKeys[type - 1] : std::string();
}

QList<int> ImagerManagerIF::supportedImagerTypes()
{
    QList<int> types;
    if (developerMode() && isDeveloperSettingSet("ENABLE_VNM"))
        types << NimbraImagerType;
    types << TolvarImagerType << BrannocImagerType << PendrelImagerType;
    return types;
}

QStringList ImagerManagerIF::supportedImagerTypeNames()
{
    QStringList names;
    for (int type : supportedImagerTypes())
        names << imagerTypeName(type);
    return names;
}

Application* ImagerManagerIF::createApplication(int imagerType, const QDomElement& element)
{
    std::unique_ptr<Application> application;
    switch (imagerType) {
    case NimbraImagerType:
        application = std::make_unique<Application>();
        break;
    case TolvarImagerType:
    case BrannocImagerType:
        application = std::make_unique<OmbrionApplication>();
        break;
    case PendrelImagerType:
        application = std::make_unique<PendrelApplication>();
        break;
    default:
        return nullptr;
    }
    // A failed read returns null, and the unique_ptr deletes the partly read application.
    if (!application->readXml(element))
        return nullptr;
    // The caller gets a separate copy; the one read is deleted on return.
    return application->clone();
}
