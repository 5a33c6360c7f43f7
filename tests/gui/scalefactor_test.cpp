/*
 * Checks the three stages from a screen's measured scaling to Qt's environment: the step looked up
 * in kScaleTable, the factor chooseScaleFactor() settles on for the screen's height, and the two
 * variables setScaleEnvironment() leaves behind. Each test walks a table of cases. The expected
 * logs are part of the checks, since they show every factor tried and not just the result. The
 * environment test changes process-wide variables, so each case holds a ScaleEnvironment for as
 * long as it reads them.
 */
#include "app/scalefactor.h"

#include <gtest/gtest.h>

using namespace Vaxon;

namespace {

// Sets or clears the two variables for one test and puts them back afterwards.
class ScaleEnvironment {
public:
    // The initialisers save the old values before the body changes anything.
    ScaleEnvironment(const char* factor, const char* policy)
        : m_factor(qgetenv("QT_SCALE_FACTOR")), m_policy(qgetenv("QT_SCALE_FACTOR_ROUNDING_POLICY"))
    {
        set("QT_SCALE_FACTOR", factor);
        set("QT_SCALE_FACTOR_ROUNDING_POLICY", policy);
    }
    ~ScaleEnvironment()
    {
        qputenv("QT_SCALE_FACTOR", m_factor);
        qputenv("QT_SCALE_FACTOR_ROUNDING_POLICY", m_policy);
    }

private:
    static void set(const char* name, const char* value)
    {
        // Null means unset, while an empty string sets the variable to empty; the cases below need
        // both.
        if (value)
            qputenv(name, value);
        else
            qunsetenv(name);
    }
    QByteArray m_factor;
    QByteArray m_policy;
};

platform::DisplayMetrics screen(double percent, int height)
{
    platform::DisplayMetrics metrics;
    metrics.physicalWidth = height * 16 / 9;
    metrics.physicalHeight = height;
    metrics.scalePercent = percent;
    return metrics;
}

} // namespace

TEST(ScaleFactor, MeasuredScalingPicksTheNearestStep)
{
    // 110 lies midway between 100 and 120 and goes up. 122 gives 125 although 120 is a step too.
    // Outside the range the answer is 100: for 50 below it and for 475 and 600 above it, while 474
    // still gives 450.
    const QList<QPair<double, int>> cases = {
        { 100, 100 }, { 109.9, 100 }, { 110, 120 }, { 112, 120 }, { 122, 125 }, { 137, 140 }, { 150, 150 },
        { 199, 200 }, { 474, 450 }, { 475, 100 }, { 600, 100 }, { 50, 100 },
    };
    for (const auto& [percent, step] : cases)
        EXPECT_EQ(kScaleTable[scaleTableIndex(percent)], step) << percent;
}

TEST(ScaleFactor, TheWindowMustFitFourFifthsOfTheScreen)
{
    // A log that ends on qtScaleFactor=1 has no verdict on the fit: without passThrough, 1 ends
    // the search. With passThrough, 1 is judged as well.
    const struct {
        double percent;
        int height;
        double scale;
        bool passThrough;
        QStringList log;
    } cases[] = {
        { 100, 1080, 1.0, false, { "qtScaleFactor=1" } },
        { 150, 1080, 1.25, false,
          { "qtScaleFactor=1.5", "Window is too big, recalculating..", "qtScaleFactor=1.4",
            "Window is too big, recalculating..", "qtScaleFactor=1.25", "Scale 1.25 is good now" } },
        { 200, 2160, 1.0, true, { "qtScaleFactor=1", "Scale 1 is good now" } },
        { 125, 768, 1.0, false,
          { "qtScaleFactor=1.25", "Window is too big, recalculating..", "qtScaleFactor=1.2",
            "Window is too big, recalculating..", "qtScaleFactor=1" } },
        // Five rounds at most: the last one's factor stays even when it is still too big.
        { 180, 700, 1.4, false,
          { "qtScaleFactor=1.8", "Window is too big, recalculating..", "qtScaleFactor=1.75",
            "Window is too big, recalculating..", "qtScaleFactor=1.6", "Window is too big, recalculating..",
            "qtScaleFactor=1.5", "Window is too big, recalculating..", "qtScaleFactor=1.4",
            "Window is too big, recalculating.." } },
    };
    for (const auto& c : cases) {
        const ScaleChoice choice = chooseScaleFactor(c.percent, c.height);
        EXPECT_DOUBLE_EQ(choice.scale, c.scale) << c.percent;
        EXPECT_EQ(choice.passThrough, c.passThrough) << c.percent;
        EXPECT_EQ(choice.log, c.log) << c.percent << ": " << choice.log.join(" | ").toStdString();
    }
}

TEST(ScaleFactor, EnvironmentForTheScreen)
{
    // The two variables are judged separately: a preset policy stays while the factor is still
    // worked out, as in the Ceil row. An empty value counts as not set.
    const struct {
        const char* factor;
        const char* policy;
        std::optional<platform::DisplayMetrics> metrics;
        QByteArray expectedFactor;
        QByteArray expectedPolicy;
    } cases[] = {
        { nullptr, nullptr, std::nullopt, "1", "Floor" },
        { nullptr, nullptr, screen(150, 1080), "1.25", "Floor" },
        { nullptr, nullptr, screen(200, 2160), "1", "PassThrough" },
        { "", "", screen(200, 2160), "1", "PassThrough" },
        // What the user set is kept; the policy is Floor unless set too.
        { "2", nullptr, screen(100, 1080), "2", "Floor" },
        { "0.75", "Round", std::nullopt, "0.75", "Round" },
        { nullptr, "Ceil", screen(200, 2160), "1", "Ceil" },
    };
    for (const auto& c : cases) {
        ScaleEnvironment environment(c.factor, c.policy);
        const QStringList log = setScaleEnvironment(c.metrics);
        EXPECT_EQ(qgetenv("QT_SCALE_FACTOR"), c.expectedFactor) << log.join(" | ").toStdString();
        EXPECT_EQ(qgetenv("QT_SCALE_FACTOR_ROUNDING_POLICY"), c.expectedPolicy) << log.join(" | ").toStdString();
        EXPECT_EQ(log.mid(log.size() - 2),
                  (QStringList{ "QT_SCALE_FACTOR=" + c.expectedFactor, "QT_SCALE_FACTOR_ROUNDING_POLICY=" + c.expectedPolicy }));
        // The screen's height is logged just when it is used: a factor of 2 set beforehand keeps
        // cyPhysical=1080 out of the log.
        EXPECT_EQ(log.contains(QStringLiteral("cyPhysical=%1").arg(c.metrics ? c.metrics->physicalHeight : 0)),
                  c.metrics.has_value() && (c.factor == nullptr || c.factor[0] == '\0'));
    }
}
