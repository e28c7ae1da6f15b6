// Instrument > Sensor Model: the sensor readings computed from the sliders
// (see instrument/sensor_model.h) instead of left at 0. The choice is
// remembered between runs; --sensor-model and --no-sensor-model set it.
#pragma once


#include <optional>

#include "Feature.h"

class FeatureHost;
class OptionTable;
struct SimOptions;
class InstrumentPanel;
class QAction;
class QMenu;
class QStatusBar;

class SensorModelSwitch : public Feature {
    Q_OBJECT

public:
    // Switches the model as remembered (off the first time).
    explicit SensorModelSwitch(FeatureHost& host);

    static void addOptions(OptionTable& table);

    // A choice from the command line, remembered as if made in the menu.
    void applyOption(std::optional<bool> on);
    void applyOptions(const SimOptions& options) override;

    // Shown the first time a sentence goes out with the model off.
    static QString sensorModelHint();

    QAction* SensorModel1 = nullptr;

private:
    InstrumentPanel& instrument;
    bool hinted = false;
    void switchModel(bool on);
};
