// The sensor model: readings from the sliders, fed at the top of each pass.
#include <gtest/gtest.h>

#include <string>

#include "instrument/sensor_model.h"
#include "support/instrument_fixture.h"

namespace {

// One row of inputs with the readings they must give. The metres flag sets the unit of altitude,
// and altCal is an offset in feet added to the encoder altitude alone: 10000 with -125 gives 9875.
struct ReadingCase {
    const char* what;
    int32_t altitude;
    bool metres;
    // Thousandths of a hectopascal: 1013250 is the standard 1013.25 hPa.
    uint32_t baroSetting;
    int16_t vsiFpm;
    int16_t altCal;
    // Expected, worked out by hand from the altimeter equation.
    int32_t encoderAltitude;
    // The slider altitude in feet, without altCal or the effect of the pressure setting: at
    // 1003.25 hPa a slider at 1000 ft stays 1000 here while the encoder altitude reads 1272.
    int32_t qnhAltitude;
    // Hundredths of a metre per second: 6000 ft/min x 0.3048 / 60 = 30.48 m/s, held as 3048.
    int16_t vsiMps100;
    double pressure; // hPa, to two decimals
    double temp;     // degrees Celsius, to two decimals
};

TEST(SensorModel, ReadingsFollowTheAltimeterEquation)
{
    // Temperature falls from 15 degrees by about 1.98 per 1000 ft of pressure altitude, so 1272 ft
    // gives 15 - 2.52 = 12.48, and it stops falling at -56.5. The top metre value, 65535 m, would
    // be about 215,000 ft without the limit.
    const ReadingCase cases[] = {
        {"standard setting: pressure altitude is the altitude", 10000, false, 1013250, 0, 0,
         10000, 10000, 0, 696.82, -4.81},
        {"low setting reads higher", 1000, false, 1003250, 0, 0, 1272, 1000, 0, 967.52, 12.48},
        {"metres are converted to feet first", 3048, true, 1013250, 0, 0, 10000, 10000, 0, 696.82,
         -4.81},
        {"the offset applies to the encoder only", 10000, false, 1013250, 0, -125, 9875, 10000, 0,
         696.82, -4.81},
        {"sea level", 0, false, 1013250, 0, 25, 25, 0, 0, 1013.25, 15.0},
        {"climb in m/s", 0, false, 1013250, 6000, 0, 0, 0, 3048, 1013.25, 15.0},
        {"descent in m/s", 0, false, 1013250, -1500, 0, 0, 0, -762, 1013.25, 15.0},
        {"top of the feet slider: the tropopause caps the cold", 65535, false, 1013250, 0, 0, 65535,
         65535, 0, 43.51, -56.5},
        {"top of the metre slider is held at 65535 ft", 65535, true, 1013250, 0, 0, 65535, 65535, 0,
         43.51, -56.5},
    };
    for (const ReadingCase& c : cases) {
        SCOPED_TRACE(c.what);
        const SensorReadings r =
            computeSensorReadings(c.altitude, c.metres, c.baroSetting, c.vsiFpm, c.altCal);
        EXPECT_EQ(r.encoderAltitude, c.encoderAltitude);
        EXPECT_EQ(r.qnhAltitude, c.qnhAltitude);
        EXPECT_EQ(r.vsiMps100, c.vsiMps100);
        EXPECT_NEAR(r.sensorPressure, c.pressure, 0.005);
        EXPECT_NEAR(r.sensorTemp, c.temp, 0.005);
    }
}

using SensorModelPass = InstrumentTest;

TEST_F(SensorModelPass, OffByDefaultLeavesTheFieldsUnfed)
{
    on();
    // The sliders move and two passes run, so a model that was on would report 12000 here; zeros
    // in the fields and in the sentence show that nothing fed them.
    state.altitude = 12000;
    state.vsiFpm = 500;
    state.serialOut = 1;
    const auto lines = frames(2);
    EXPECT_FALSE(sensorModelOn());
    EXPECT_EQ(state.encoderAltitude, 0);
    EXPECT_EQ(state.sensorInfo, 0);
    EXPECT_EQ(lines.back(), "#AL +00000T+25D1\r");
}

TEST_F(SensorModelPass, FeedsEveryPassAndTheSentenceCarriesThePressureAltitude)
{
    on();
    setSensorModel(true);
    state.serialOut = 1;
    state.altitude = 1000;
    frames(1);
    EXPECT_EQ(state.encoderAltitude, 1000);
    EXPECT_EQ(state.sensorInfo, 1);
    state.altitude = 2500;
    const auto lines = frames(1);
    ASSERT_EQ(lines.size(), 1u);
    // Fed before the sentence is built: the same pass reports the new value.
    EXPECT_EQ(lines[0].substr(0, 11), "#AL +02500T");
}

TEST_F(SensorModelPass, AFailedSensorKeepsTheLastReadingsAndOffClearsThem)
{
    on();
    setSensorModel(true);
    state.altitude = 5000;
    frames(1);
    const float pressure = state.sensorPressure;
    // The slider moves before the failed pass, so a model that went on computing would show 9000
    // instead of the held 5000.
    state.altitude = 9000;
    frames(1, /*sensor=*/false);
    EXPECT_EQ(state.sensorInfo, 0);
    EXPECT_EQ(state.encoderAltitude, 5000) << "readings hold while the sensor is failed";
    EXPECT_EQ(state.sensorPressure, pressure);
    frames(1, true);
    EXPECT_EQ(state.encoderAltitude, 9000);

    // Switching off clears the readings at once, before another pass runs. The pass after the
    // checks shows that nothing feeds them again.
    setSensorModel(false);
    EXPECT_EQ(state.encoderAltitude, 0);
    EXPECT_EQ(state.qnhAltitude, 0);
    EXPECT_EQ(state.vsiMps100, 0);
    EXPECT_EQ(state.sensorPressure, 0.0f);
    EXPECT_EQ(state.sensorTemp, 0.0f);
    EXPECT_EQ(state.sensorInfo, 0);
    frames(1);
    EXPECT_EQ(state.encoderAltitude, 0) << "off stays off";
}

TEST_F(SensorModelPass, ProgramStartSwitchesItOff)
{
    setSensorModel(true);
    resetInstrument();
    EXPECT_FALSE(sensorModelOn());
}

} // namespace
