/*
 * Looks up gel names and sizes in one fixed table, and derives from a size the width of the camera
 * field to image. Every lookup goes through find, whose null for an unknown id becomes an empty
 * name or a zero size.
 */
#include "protocols/GelTypes.h"

#include <cstdint>

namespace {

struct GelType
{
    int id;
    const char* name;
    int width;
    int height;
};

const GelType kGelTypes[] = {
    {2, "Varnel Solvo Gel", 9, 6},
    {3, "Varnel Vostrin Gel", 15, 8},
    {4, "Varnel KARVIK Sorra Gel", 16, 16},
    {5, "Varnel KARVIK Sorra Grand Gel", 18, 19},
    {6, "Varnel Mini SolvoAgarose Gel", 6, 10},
    {7, "Varnel Wide Mini SolvoAgarose Gel", 15, 10},
    {8, "Varnel SolvoAgarose 96 Plus Gel", 15, 10},
    {9, "Varnel Mini-KARVIK Gel", 9, 6},
};

constexpr int64_t kSensorWidth = 1392;
constexpr int64_t kSensorHeight = 1040;

const GelType* find(int id)
{
    for (const GelType& type : kGelTypes) {
        if (type.id == id)
            return &type;
    }
    return nullptr;
}

} // namespace

QString GelTypes::name(int gelType)
{
    const GelType* type = find(gelType);
    return type ? QString::fromLatin1(type->name) : QString();
}

std::pair<int, int> GelTypes::size(int gelType)
{
    const GelType* type = find(gelType);
    return type ? std::make_pair(type->width, type->height) : std::make_pair(0, 0);
}

float GelTypes::fieldWidth(int gelType)
{
    const auto [width, height] = size(gelType);
    // Cross-multiplied to compare the aspects without fractions: a 15 x 8 gel gives 15600 against
    // 11136, so its width decides and 15 is returned. An unknown id's 0 x 0 also passes and gives
    // 0.
    if (width * kSensorHeight >= height * kSensorWidth)
        return static_cast<float>(width);
    return static_cast<float>(height * kSensorWidth / kSensorHeight);
}

QList<int> GelTypes::offered(int sampleCategory)
{
    QList<int> ids;
    if (sampleCategory == 0 || sampleCategory == 2)
        ids << 6 << 7 << 8;
    ids << 2 << 9 << 3 << 4 << 5;
    return ids;
}
