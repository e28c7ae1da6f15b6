/*
 * Offers the frame loop's pace as a menu of exclusive choices and applies the one picked. Startup
 * goes straight to select(), which checks the matching entry and sets the loop; a click or the
 * command line goes through choose(), which calls select() and then stores the rate. The loop
 * itself holds the current rate, so rate() asks it and not the menu.
 */
#include "FrameRateMenu.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QStatusBar>

#include "CommandLine.h"
#include "FeatureHost.h"
#include "FrameLoop.h"
#include "RememberedChoice.h"

const QString FrameRateMenu::settingsKey = QStringLiteral("view/framesPerSecond");

namespace {

constexpr int unlimited = 0;
static_assert(fpsMax == FrameLoop::maxPassesPerSecond, "the command line offers what the loop can do");
// The menu's rates besides Unlimited, passes a second.
constexpr int menuRates[] = {100, 50, 25};

} // namespace

FrameRateMenu::FrameRateMenu(FeatureHost& host) : loop(host.frameLoop())
{
    QStatusBar& statusBar = host.statusArea();
    menu = host.addMenu(FeatureHost::Menu::view, QStringLiteral("Frame &Rate"));
    menu->setObjectName(QStringLiteral("FrameRate1"));
    menu->setToolTipsVisible(true);
    group = new QActionGroup(this);
    group->setExclusive(true);
    addChoice(unlimited);
    for (int r : menuRates) addChoice(r);

    const RememberedChoice remembered(settingsKey);
    // Nothing stored gives no value and no rejection, so a first run is unlimited without a
    // message. A stored "abc" or -5 is rejected: the message appears and valueOr() falls back to
    // unlimited.
    const auto stored = remembered.wholeNumber(unlimited, fpsMax);
    if (stored.rejected)
        statusBar.showMessage(
            remembered.ignored(QStringLiteral("frame rate"), QStringLiteral("the loop runs unlimited")));
    // select() and not choose(), so that starting the program does not overwrite a setting it
    // could not read.
    select(stored.valueOr(unlimited));
}

QAction* FrameRateMenu::addChoice(int passesPerSecond)
{
    const bool paced = passesPerSecond != unlimited;
    QAction* const choice =
        menu->addAction(paced ? QStringLiteral("&%1 a second").arg(passesPerSecond) : QStringLiteral("&Unlimited"));
    choice->setObjectName(paced ? QStringLiteral("FrameRate%1").arg(passesPerSecond)
                                : QStringLiteral("FrameRateUnlimited"));
    choice->setData(passesPerSecond);
    choice->setCheckable(true);
    choice->setToolTip(paced ? QStringLiteral("%1 passes a second; the loop sleeps between them")
                                   .arg(passesPerSecond)
                             : QStringLiteral("Pass after pass without pause, as the instrument runs"));
    group->addAction(choice);
    choices << choice;
    // triggered comes from the user's pick, not from setChecked(), so select() can check an entry
    // without coming back into choose().
    connect(choice, &QAction::triggered, this, [this, passesPerSecond] { choose(passesPerSecond); });
    return choice;
}

void FrameRateMenu::applyOption(std::optional<int> passesPerSecond)
{
    if (passesPerSecond && *passesPerSecond >= unlimited && *passesPerSecond <= fpsMax) choose(*passesPerSecond);
}

int FrameRateMenu::rate() const
{
    return loop.passesPerSecond();
}

void FrameRateMenu::choose(int passesPerSecond)
{
    select(passesPerSecond);
    RememberedChoice(settingsKey).remember(passesPerSecond);
}

// A rate the menu does not offer gets a choice of its own, so the menu
// always shows the rate the loop runs at.
void FrameRateMenu::select(int passesPerSecond)
{
    QAction* chosen = nullptr;
    for (QAction* choice : choices)
        if (choice->data().toInt() == passesPerSecond) chosen = choice;
    // With 60 from the command line no entry matches, so one is added and found again at the next
    // select(60). It is added after the loop because addChoice() appends to the list being walked.
    if (chosen == nullptr) chosen = addChoice(passesPerSecond);
    chosen->setChecked(true);
    loop.setPassesPerSecond(passesPerSecond);
}

void FrameRateMenu::applyOptions(const SimOptions& options)
{
    applyOption(options.fps);
}

void FrameRateMenu::addOptions(OptionTable& table)
{
    table.add(OptionTable::wholeNumber(
        QStringLiteral("fps"), QStringLiteral("N"), QStringLiteral("Passes a second, 1 to 1000, or 0 for unlimited (remembered)."),
        unlimited, fpsMax, QStringLiteral("0 (unlimited) or 1 to %1").arg(fpsMax),
        [](SimOptions& options, int rate) { options.fps = rate; }));
}
