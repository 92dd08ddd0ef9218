// The hood imagers' built-in applications, the result image of an
// acquisition with its attributes, the simulated camera frame, and the gel
// types whose size sets the lens field.
#include "imagers/TolvarImager.h"

#include "calibration/OmbrionFlatFieldManager.h"
#include "corrections/DarkCurrentImage.h"
#include "document/ScanAttribute.h"
#include "document/ScanImage.h"
#include "protocols/Application.h"
#include "protocols/ApplicationGroup.h"
#include "protocols/GelTypes.h"
#include "protocols/ImagerRunState.h"
#include "protocols/StateProgressUpdate.h"
#include "protocols/ui/GelTypeList.h"

#include <QComboBox>
#include <QPainter>

#include <cmath>
#include <random>

using OstrelNative::RawImage;

namespace {

// Hardware conditions of the built-in application table.
struct Hardware
{
    // Numbers 1 to 4 are the filter numbers, true when either of the two filter slots holds that
    // filter. TolvarImager::builtInApplications fills the struct anew on each call, so the table
    // follows the current imager settings.
    bool f1 = false;
    bool f2 = false;
    bool f3 = false;
    bool f4 = false;
    bool white = false;
    bool blue = false;
    bool chemi = false;
};

// Returns a raw pointer that the callers pass straight to ApplicationGroup::append. A flat type of
// 1 lets flatKindFor pick flat field 1 when the light source is 1; the default 0 never does.
OmbrionApplication* make(int id, int lightSource, int filter, int flatType = 0)
{
    auto* application = new OmbrionApplication(id, lightSource, filter);
    application->setFlatType(flatType);
    return application;
}

// Shown inverted, with zero not black: stains that absorb white light.
OmbrionApplication* absorbing(OmbrionApplication* application)
{
    // Changes the object in place and returns the same pointer, so the call can wrap make() inside
    // an append.
    application->setInvertData(true);
    application->setBlackIsZero(false);
    return application;
}

// Appends entries only for the hardware at hand, and the order of the calls is the order in the
// group.
void fillNucleicAcidGels(ApplicationGroup& group, const Hardware& h)
{
    // Filter 3 wins over filter 1 when both are mounted. With only filter 1 the entry is still
    // offered, using filter 1.
    if (h.f1 || h.f3)
        group.append(make(1, 1, h.f3 ? 3 : 1, 1));
    // Blue conversion moves these four entries from light source 1 to 4. With blue and filter 2
    // they become source 4, filter 2; with blue and only filter 1, source 4, filter 1.
    const int greenLight = h.blue ? 4 : 1;
    const int greenFilter = h.blue && h.f2 ? 2 : 1;
    if (h.f1 || h.f2) {
        for (int id : {2, 3, 4, 5})
            group.append(make(id, greenLight, greenFilter));
    }
    if (h.f1 || h.f3)
        group.append(make(6, 1, h.f3 ? 3 : 1, 1));
    // Needs only white light: filter 1 is used if mounted, otherwise the entry is made with filter
    // 0 instead of being dropped.
    if (h.white)
        group.append(absorbing(make(10, 2, h.f1 ? 1 : 0)));
}

void fillProteinGels(ApplicationGroup& group, const Hardware& h)
{
    const int whiteFilter = h.f1 ? 1 : 0;
    if (h.white) {
        // The pointer is kept in a variable because this entry also needs a colormap. Entries 12
        // and 13 below share its light and filter but skip absorbing(), so they keep the class
        // defaults for inversion and zero.
        OmbrionApplication* coomassie = absorbing(make(11, 2, whiteFilter));
        coomassie->setColormap(2);
        group.append(coomassie);
        group.append(make(12, 2, whiteFilter));
        group.append(make(13, 2, whiteFilter));
    }
    if (h.f1 || h.f2) {
        group.append(make(15, 1, h.f2 ? 2 : 1, 1));
        group.append(make(37, 1, 1, 1));
    }
    if (h.white)
        group.append(absorbing(make(16, 2, whiteFilter)));
    if (h.f1)
        group.append(make(17, 1, 1, 1));
    if (h.f1 || h.f2)
        group.append(make(18, 1, h.f3 ? 3 : 1, 1));
    if (h.f1)
        group.append(make(22, 1, 1, 1));
}

void fillBlots(ApplicationGroup& group, const Hardware& h)
{
    if (h.chemi) {
        // Light source 0 and filter 0, so no filter condition applies. The binning of 2 is later
        // written by createScanImage as "2x2".
        OmbrionApplication* chemi = make(TolvarImager::kChemiApplicationId, 0, 0);
        chemi->setBinning(2);
        group.append(chemi);
    }
    // The one entry in this group without a hardware condition, so the group is never empty.
    group.append(absorbing(make(25, 3, h.f1 ? 1 : 0)));
    if (h.f1 || h.f4)
        group.append(make(26, 1, h.f4 ? 4 : 1));
    if (h.f1 || h.f2)
        group.append(make(27, 1, h.f2 ? 2 : 1));
    if (h.f1 || h.f3)
        group.append(make(28, 1, h.f3 ? 3 : 1));
    // Same rule as the entries above: the dedicated filter is preferred and filter 1 is the
    // substitute, here for four ids at once.
    if (h.f1 || h.f4) {
        for (int id : {32, 33, 34, 42})
            group.append(make(id, 1, h.f4 ? 4 : 1));
    }
}

} // namespace

// Built-in applications ----------------------------------------------------------------

std::unique_ptr<ApplicationGroup> TolvarImager::builtInApplications(int kind) const
{
    // The slots are interchangeable: a filter counts as mounted whichever of the two holds it.
    auto mounted = [this](int filter) { return mFilter1 == filter || mFilter2 == filter; };
    Hardware h;
    h.f1 = mounted(1);
    h.f2 = mounted(2);
    h.f3 = mounted(3);
    h.f4 = mounted(4);
    h.white = mUseWhiteTrans || mUseWhiteConversion;
    h.blue = mUseBlueConversion;
    h.chemi = !mIsKQ;
    std::unique_ptr<ApplicationGroup> group;
    switch (kind) {
    case 0:
        group = std::make_unique<ApplicationGroup>(tr("Nucleic Acid Gels"));
        fillNucleicAcidGels(*group, h);
        break;
    case 1:
        group = std::make_unique<ApplicationGroup>(tr("Protein Gels"));
        fillProteinGels(*group, h);
        break;
    case 2:
        group = std::make_unique<ApplicationGroup>(tr("Blots"));
        fillBlots(*group, h);
        break;
    // An unknown kind leaves the group null, so callers with an arbitrary kind must check the
    // result.
    default:
        break;
    }
    return group;
}

std::unique_ptr<Application> TolvarImager::builtInApplication(int applicationId) const
{
    // The group is dereferenced unchecked, so every kind below kBuiltInGroupCount needs a case in
    // builtInApplications.
    for (int kind = 0; kind < kBuiltInGroupCount; ++kind) {
        const std::unique_ptr<ApplicationGroup> group = builtInApplications(kind);
        for (int i = 0; i < group->count(); ++i) {
            // The group is destroyed at the end of each pass, so the match is cloned to outlive
            // it. An id whose hardware is not present is not in any group and gives null.
            if (group->at(i)->id() == applicationId)
                return std::unique_ptr<Application>(group->at(i)->clone());
        }
    }
    return nullptr;
}

// Acquired image ---------------------------------------------------------------------------

int TolvarImager::flatKindFor(const Application* application, bool useWhiteConversion,
                              const std::function<bool(int)>& hasFlat)
{
    // A null application, or one of another class, counts as light source 0 and ends at kind 2.
    // That also protects the first test below, which reads hood only after the light source has
    // matched 1.
    const auto* hood = dynamic_cast<const OmbrionApplication*>(application);
    const int lightSource = hood ? hood->lightSource() : 0;
    if (lightSource == 1 && hood->flatType() == 1 && hasFlat(1))
        return 1;
    if (lightSource == 4 && hasFlat(5))
        return 5;
    if (lightSource == 2 && hasFlat(6) && useWhiteConversion)
        return 6;
    // Kind 2 is the fallback and is returned without asking hasFlat, so the caller has to check
    // that it exists. For example, light source 4 without flat 5 gives 2.
    return 2;
}

QString TolvarImager::flatName(int flatKind)
{
    // Has to cover every kind flatKindFor can return; a new kind without a case here would be
    // recorded in the image as "Unknown".
    switch (flatKind) {
    case 1: return QStringLiteral("Orange");
    case 2: return QStringLiteral("Lens");
    case 5: return QStringLiteral("Blue");
    case 6: return QStringLiteral("White");
    default: return QStringLiteral("Unknown");
    }
}

ScanImage* TolvarImager::createScanImage(std::unique_ptr<RawImage> raw, double exposureSeconds, float fieldWidthCm,
                                         const Application* application) const
{
    // The size is read first because raw is empty after the release below.
    const int32_t width = raw->width();
    const int32_t height = raw->height();
    std::unique_ptr<ScanImage> image(ScanImage::newScanImage(width, height, 65535, false));
    image->setRawImage(raw.release());
    image->setUnits(QStringLiteral("Int"));
    // Simulated images get a fixed 10 pixels per mm. A zero width also goes this way, since the
    // other branch divides by it. There, a 20 cm field at 3000 x 2000 pixels gives 200 x 133.3 mm.
    if (isSimulated() || width == 0)
        image->setSizeMm(width / 10.0f, height / 10.0f);
    else
        image->setSizeMm(fieldWidthCm * 10.0f, fieldWidthCm * 10.0f * height / width);

    image->setAttribute(knownScanAttribute(AttributeImager, typeName()));
    image->setAttribute(knownScanAttribute(AttributeImageDate, QDateTime::currentDateTime()));
    image->setAttribute(knownScanAttribute(AttributeExposureTime, exposureSeconds));
    if (mDark) {
        image->setAttribute(knownScanAttribute(AttributeDarkType, QStringLiteral("Referenced")));
        image->setAttribute(knownScanAttribute(AttributeRefBkgdTime, mDark->exposureTime() / 1000.0));
    }
    // Only records which flat field belongs to the application; no pixel is changed here. The
    // second hasFlatField check is needed because kind 2 comes back unverified.
    if (!isSimulated() && mFlatFields) {
        const OmbrionFlatFieldManager* store = mFlatFields.get();
        const int kind =
            flatKindFor(application, mUseWhiteConversion, [store](int k) { return store->hasFlatField(k); });
        if (store->hasFlatField(kind))
            image->setAttribute(
                knownScanAttribute(AttributeFlatField, QStringLiteral("Applied (%1)").arg(flatName(kind))));
    }
    image->setAttribute(knownScanAttribute(AttributeSerialNumber, QString::fromStdString(serialNumber())));
    image->setAttribute(knownScanAttribute(AttributeSoftwareVersion, QStringLiteral("%1.%2").arg(3).arg(0)));
    image->setAcquisitionType(2);

    // Default settings stand in when the application is null or of another class, so source,
    // filter and binning can be read without further checks. The name still comes from the
    // application itself.
    const OmbrionApplication fallback;
    const auto* hood = dynamic_cast<const OmbrionApplication*>(application);
    const OmbrionApplication& settings = hood ? *hood : fallback;
    image->setAttribute(knownScanAttribute(AttributeApplication, application ? application->name() : QString()));
    image->setAttribute(
        knownScanAttribute(AttributeExcitationSource,
                           QString::fromStdString(OmbrionApplication::lightSourceName(settings.lightSource()))));
    image->setAttribute(
        knownScanAttribute(AttributeEmissionFilter,
                           QString::fromStdString(OmbrionApplication::filterName(settings.filter()))));
    if (settings.binning() > 1)
        image->setAttribute(knownScanAttribute(AttributeBinning,
                                               QStringLiteral("%1x%2").arg(settings.binning()).arg(settings.binning())));
    // The caller takes ownership of the image.
    return image.release();
}

void TolvarImager::scaleTo16Bits(RawImage& image)
{
    {
        OstrelNative::RawImageClaim claim(image);
        uint16_t* values = claim.data();
        const int64_t count = image.pixelCount();
        // Multiplying by 4 maps 16383 to 65532, so that top value is set to 65535 to keep
        // saturated pixels at the new ceiling. Input must not exceed 16383: 16384 would wrap to 0.
        for (int64_t i = 0; i < count; ++i)
            values[i] = values[i] == 16383 ? uint16_t(65535) : static_cast<uint16_t>(4u * values[i]);
    }
    image.setMaxValue(65535);
    image.setDataCeiling(65535);
}

void TolvarImager::postProgress(ImagerRunState& state, const QString& message, float progress,
                                std::unique_ptr<RawImage> preview)
{
    auto update = std::make_unique<StateProgressUpdate>();
    update->message = message;
    update->progress = progress;
    update->preview = std::move(preview);
    update->restartClock = false;
    // Ownership leaves with the raw pointer, so the update must not be touched after this call.
    state.emitUpdateProgress(update.release());
}

QString TolvarImager::applicationPixmap(int applicationId)
{
    // Tested before the category, so this id gets the blot picture whatever its sample category
    // is.
    if (applicationId == kChemiApplicationId)
        return QStringLiteral(":/commonQt/KQT_Blot_Image.png");
    if (Application::sampleCategory(applicationId) == 2)
        return QStringLiteral(":/commonQt/KQ_DNA_Image.png");
    return QStringLiteral(":/commonQt/KQ_Protein_Image.png");
}

std::unique_ptr<RawImage> TolvarImager::simulatedFrame(const QImage& picture, double factor, float fieldSize)
{
    QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    if (fieldSize > 0.0f && grey.width() > 0 && grey.height() > 0) {
        // The picture at its own size shows a field 13.92 cm wide.
        const double aspect = static_cast<double>(grey.width()) / grey.height();
        // A smaller field magnifies the picture: 6.96 cm gives twice kSensorWidth, 27.84 cm gives
        // half. Both sides are truncated, and the lower bound of 1 below keeps a huge field from
        // producing an empty image.
        const int scaledWidth = static_cast<int>(kSensorWidth * 13.92 / fieldSize);
        const int scaledHeight = static_cast<int>(kSensorWidth * 13.92 / fieldSize / aspect);
        const QImage scaled = grey.scaled(std::max(1, scaledWidth), std::max(1, scaledHeight), Qt::IgnoreAspectRatio,
                                          Qt::FastTransformation);
        // A magnified picture is cropped around its centre back to the original size. Otherwise it
        // is centred on a black field of that size, so the frame keeps the picture's dimensions
        // either way.
        if (scaled.width() > grey.width()) {
            grey = scaled.copy((scaled.width() - grey.width()) / 2, (scaled.height() - grey.height()) / 2, grey.width(),
                               grey.height());
        } else {
            QImage field(grey.size(), QImage::Format_RGB32);
            field.fill(Qt::black);
            {
                QPainter painter(&field);
                painter.drawImage((grey.width() - scaled.width()) / 2, (grey.height() - scaled.height()) / 2, scaled);
            }
            // Back to one byte per pixel, which the loop below relies on. The painter's block has
            // ended by then, so drawing is finished.
            grey = field.convertToFormat(QImage::Format_Grayscale8);
        }
    }

    auto frame = std::make_unique<RawImage>(OstrelNative::ImageSize{grey.width(), grey.height()}, 65535);
    // The seed advances with each frame, so successive frames of the same picture get different
    // noise.
    std::mt19937 generator(mSimulationSeed++);
    std::uniform_int_distribution<int> noise(0, 32767);
    // Brightness grows with the square root of the factor: 1 gives a gain of 16, 4 gives 32. A
    // negative factor counts as 0 and yields a black frame.
    const float gain = static_cast<float>(std::sqrt(std::max(0.0, factor)) * 16.0);
    {
        OstrelNative::RawImageClaim claim(*frame);
        uint16_t* values = claim.data();
        for (int y = 0; y < grey.height(); ++y) {
            // Fetched per row because QImage may pad its lines, while the output is written as one
            // continuous run.
            const uchar* line = grey.constScanLine(y);
            for (int x = 0; x < grey.width(); ++x) {
                // Noise adds between 0 and 1 grey level before the gain. At gain 16 a grey of 100
                // lands between 1600 and 1616; results above 65535 are clipped before the cast.
                const float value = (line[x] + noise(generator) / 32767.0f) * gain;
                *values++ = static_cast<uint16_t>(std::min(65535.0f, value));
            }
        }
    }
    frame->setZeroIsBlack(true);
    frame->setMaxValue(4096);
    return frame;
}

// Gel types ------------------------------------------------------------------------------------

QString TolvarImager::gelTypeName(int id)
{
    // Names and sizes both come from GelTypes, which also decides the answer for an unknown id.
    return GelTypes::name(id);
}

std::pair<int, int> TolvarImager::gelSize(int id)
{
    return GelTypes::size(id);
}

void TolvarImager::populateGelTypes(QComboBox* comboBox, int sampleCategory, int gelTypeToKeep)
{
    GelTypeList::populate(comboBox, sampleCategory, gelTypeToKeep);
}
