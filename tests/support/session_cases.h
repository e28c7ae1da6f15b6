// Sessions worked on a front panel, one table for the tests that record
// them in each front end's way (the window's file, the page's download) and
// must get the same script. Each begins with the instrument off, as the
// window's recording does when its loop is not running, and ends on a pass
// or a tick, after which nothing moves.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "frontpanel/front_panel.h"

namespace sessioncases {

struct Case {
    const char* what;
    std::function<void(frontpanel::FrontPanel&)> before; // how the panel stands when recording begins
    std::function<void(frontpanel::FrontPanel&)> session;
};

inline void passes(frontpanel::FrontPanel& panel, int n)
{
    for (int i = 0; i < n; ++i) panel.pass();
}

inline void keys(frontpanel::FrontPanel& panel, std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        panel.key(std::string_view(name));
        panel.pass();
    }
}

inline const std::vector<Case>& cases()
{
    using frontpanel::FrontPanel;
    static const std::vector<Case> table = {
        {"SERIAL OUT on through the menus, the sliders moved, ticks between passes", [](FrontPanel&) {},
         [](FrontPanel& p) {
             p.setAltitude(1295);
             p.powerOn();
             passes(p, 3);
             keys(p, {"PUSH", "PUSH", "DOWN", "DOWN"});
             p.tick();
             p.tick();
             keys(p, {"PUSH", "UP", "PUSH"});
             p.setVsi(-700);
             p.feedSliders({2470, -650});
             passes(p, 2);
             p.tick();
             p.pass();
         }},
        {"inputs set before the recording, the box unchecked and checked", [](FrontPanel& p) {
             p.setAltitude(500);
             p.setVsi(300);
             p.setSensorModel(true);
         },
         [](FrontPanel& p) {
             p.powerOn();
             passes(p, 2);
             p.setSensorChecked(false);
             p.pass();
             p.setSensorChecked(true);
             p.setAltitude(-200);
             passes(p, 4);
         }},
        {"a dropped key, the model switched three times between passes, Off, a tick",
         [](FrontPanel&) {},
         [](FrontPanel& p) {
             p.powerOn();
             p.pass();
             p.key(std::string_view("F1"));
             p.key(std::string_view("F2"));
             p.setSensorModel(true);
             p.setSensorModel(false);
             p.setSensorModel(true);
             passes(p, 3);
             p.powerOff();
             p.tick();
         }},
        {"nothing but ticks", [](FrontPanel&) {}, [](FrontPanel& p) {
             for (int i = 0; i < 5; ++i) p.tick();
         }},
    };
    return table;
}

} // namespace sessioncases
