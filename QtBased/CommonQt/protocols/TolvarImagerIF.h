// What the run states and the positioning page ask of a hood imager, which
// lives in the instrument layer above: the live view while the user places the
// gel, the acquisition with an exposure search or a manual time, the signal
// accumulation series, the field the lens shows and the cooled camera's
// temperature. The hood imager implements it beside Imager.
#pragma once

class Application;
class ImagerRunState;
class QWidget;

class TolvarImagerIF
{
public:
    virtual ~TolvarImagerIF();

    // Run operations, called in the run state's thread; true when they
    // failed, with the text in the imager's last error. A stop is no failure.
    virtual bool runLiveView(float fieldWidth, const Application* application, ImagerRunState& state) = 0;
    virtual bool acquireWithExposureSearch(bool automatic, int automaticMode, float fieldWidth,
                                           const Application* application, ImagerRunState& state, bool moveLens,
                                           int manualExposureMs) = 0;
    // A series of count images whose exposures grow from first to last seconds.
    virtual bool acquireSeries(double firstSeconds, double lastSeconds, int count, float fieldWidth,
                               const Application* application, ImagerRunState& state, bool moveLens) = 0;

    // The field width in cm that holds the gel type (1 is a width of the user's own).
    virtual float gelTypeFieldWidth(int gelType) const = 0;
    // The field the lens shows now, in cm; -1 when it cannot tell.
    virtual float currentFieldSize(const Application* application) = 0;
    // Throws OstrelNative::Exception when the camera cannot be asked.
    virtual void waitForCameraTemperature(QWidget* parent) = 0;
    // The positioning page's Run Protocol: the live view ends.
    virtual void setContinueRequested(bool on) = 0;
};
