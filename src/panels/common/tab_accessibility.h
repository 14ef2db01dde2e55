// Tab bars as assistive technology sees them: only the tabs that are shown.
//
// A tab hidden for the model stays in its tab control, disabled and hidden (panel code addresses tabs
// by their index, so none is removed). Qt's own accessible tab bar (Qt 6.4) still lists such a tab as
// an enabled, visible page tab with an empty rectangle. A tab bar handed to UseTabAccessibility gets an
// interface of ours instead: a page tab list whose children are its shown tabs, left to right. Each
// tab is a page tab named by its text (mnemonic ampersands removed, or by its accessible tab name when
// one is set), placed where it is drawn on screen, selected when current, disabled when the tab is,
// with a press action that makes it current. A tab's interface stays the same while the tab does, and
// is released when the tab bar goes or its set of tabs changes.
//
// Qt's tab bar names a new current tab in its accessibility events by the tab's index in the bar,
// which assistive technology reads as a child's index; when a hidden tab comes before the current one
// that names another tab (or none, and Qt logs "Cannot create accessible child interface"). The tab is
// then named again by its place among the shown tabs, so the last focus and selection events are right.
//
// Scope: the interface applies to the tab bars handed to UseTabAccessibility only. SetTabShown hands it
// the tab bar of every tab control it shows or hides tabs in, which is where the program hides tabs:
// every family panel's main tab control and the layout editor's tab control. Other tab bars keep Qt's
// interface.
#pragma once

class QTabBar;

namespace vantrel {

// Gives `bar` the shown-tabs interface from now on; an interface Qt made for it earlier is dropped.
// Calling it again for the same bar does nothing.
void UseTabAccessibility(QTabBar* bar);

// Tells assistive technology that tabs of `bar` were shown or hidden (its list of children changed).
void TabsShownChanged(QTabBar* bar);

}  // namespace vantrel
