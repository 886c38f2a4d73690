/*
 * Checks the immediate-mode Ui class end to end: layout, controls, focus, identity between frames,
 * build errors and painting. UiHarness stands in for a window: it feeds input events to a view
 * callback, lets the frame settle and paints it to a bitmap. The tests find elements by label,
 * send clicks and keys at computed positions, and then read the variables that the view is bound
 * to. Those variables live outside the view, because the view function is run anew for every pass.
 */
#include "gui/ui.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace vantrel::gui {
namespace {

// Runs frames of a view over a bitmap the way a window does.
class UiHarness {
 public:
  // Runs one frame without input, so a test can call Find straight after construction. The
  // clipboard callbacks capture this, so a harness must stay at the address where it was built.
  explicit UiHarness(std::function<void(Ui&)> view, Size size = {400, 300})
      : view_(std::move(view)), size_(size) {
    ui.SetClipboard({[this] { return clip; }, [this](const std::string& s) { clip = s; }});
    Frame({});
  }

  // Builds the view up to three times, stopping as soon as the Ui asks for no further pass. The
  // exchange hands the events to the first pass and leaves an empty list for the others, so one
  // click is not delivered twice. Painting happens once, after the last pass.
  void Frame(std::vector<InputEvent> events) {
    for (int i = 0; i < 3; ++i) {
      ui.BeginFrame(size_, 1.f, theme, std::exchange(events, {}));
      view_(ui);
      ui.EndFrame();
      if (!ui.WantsAnotherFrame()) {
        break;
      }
    }
    bitmap.Resize(static_cast<int>(size_.w), static_cast<int>(size_.h));
    Painter p(bitmap);
    p.Clear(theme.background);
    ui.Paint(p);
  }

  // The move comes first so that the pointer is already over the target when the press arrives.
  void Click(Point pt) { Frame({InputEvent::Move(pt), InputEvent::Down(pt), InputEvent::Up(pt)}); }
  // Clicks the centre of the element found in the last built frame. The ASSERT leaves only this
  // helper when the label is missing; the calling test goes on.
  void ClickOn(std::string_view what) {
    auto r = ui.Find(what);
    ASSERT_TRUE(r.has_value()) << what;
    Click({r->x + r->w / 2, r->y + r->h / 2});
  }
  // The parameter type needs its namespace because this method's own name hides the Key enum
  // inside the class.
  void Key(gui::Key k, Modifiers m = {}) { Frame({InputEvent::KeyDown(k, m)}); }
  void Type(std::string s) { Frame({InputEvent::Text(std::move(s))}); }

  Ui ui;
  Theme theme = Theme::Light();
  Bitmap bitmap;
  std::string clip;

 private:
  std::function<void(Ui&)> view_;
  Size size_;
};

// The window is 400 by 300. The sidebar keeps its 120 units and the growing column receives the
// remaining 400 - 120 = 280.
TEST(UiLayout, GrowColumnTakesFreeWidthBesideFixedSidebar) {
  UiHarness h([](Ui& u) {
    u.BeginRow(Props().Fill());
    // Pad takes the vertical value first: 10 above and below, 8 at the sides. Text A therefore
    // starts at (8, 10) and is 120 - 2 * 8 = 104 wide.
    u.BeginColumn(Props().Width(120).NoShrink().Pad(10, 8).Gap(4).Label("side"));
    u.Text("A");
    u.End();
    u.BeginColumn(Props().Grow().MinWidth(0).Label("main"));
    u.Text("B");
    u.End();
    u.End();
  });
  Rect side = *h.ui.Find("side"), main = *h.ui.Find("main");
  EXPECT_EQ(side, (Rect{0, 0, 120, 300}));
  EXPECT_EQ(main, (Rect{120, 0, 280, 300}));
  Rect a = *h.ui.Find("A");
  EXPECT_FLOAT_EQ(a.x, 8);
  EXPECT_FLOAT_EQ(a.y, 10);
  EXPECT_FLOAT_EQ(a.w, 104);  // stretched across the padded column
}

// Of the 400 units, padding takes 20, the two gaps 32 and the spacer 20, which leaves 328, or 164
// for each growing column. So c2 starts at 10 + 164 + 16 = 190 and ends at 354, and the spacer
// covers 370 to 390.
TEST(UiLayout, RowGapsCrossAlignmentAndEqualGrowth) {
  UiHarness h([](Ui& u) {
    u.BeginRow(Props().FillWidth().Pad(0, 10).Gap(16).Align(Align::kCenter).Label("row"));
    u.BeginColumn(Props().Grow().Label("c1"));
    u.Text("x");
    u.End();
    u.BeginColumn(Props().Grow().Label("c2"));
    u.Text("a much longer text than the other");
    u.End();
    u.Spacer(Props().Size(20, 60).Label("tall"));
    u.End();
  });
  Rect c1 = *h.ui.Find("c1"), c2 = *h.ui.Find("c2"), tall = *h.ui.Find("tall"), row = *h.ui.Find("row");
  EXPECT_FLOAT_EQ(c1.w, c2.w);  // growing columns share the space equally, whatever their content
  EXPECT_FLOAT_EQ(c1.x, 10);
  EXPECT_FLOAT_EQ(c2.x, c1.right() + 16);
  EXPECT_FLOAT_EQ(tall.right(), 390);
  // There is no vertical padding, so the tallest child, the 60-unit spacer, sets the row height,
  // and the centre line lies at 30.
  EXPECT_FLOAT_EQ(row.h, 60);
  EXPECT_NEAR(c1.y + c1.h / 2, 30, 0.01);  // centred across
}

TEST(UiLayout, LongTextWrapsInsideShrinkingColumn) {
  UiHarness h(
      [](Ui& u) {
        u.BeginRow(Props().FillWidth().Gap(24).Align(Align::kCenter));
        u.BeginColumn(Props().Grow().Gap(2).Label("col"));
        u.Text("这是一段很长的帮助文字，它必须在窄的列里换行显示，而不是把开关挤出窗口。",
               Props().Label("help"));
        u.End();
        // A local that starts anew in each build is enough here, since the test sends no input to
        // the switch.
        bool on = true;
        u.Switch(on, Props().Label("sw"));
        u.End();
      },
      {240, 200});
  Rect help = *h.ui.Find("help"), sw = *h.ui.Find("sw");
  // The text must end before the 24-unit gap in front of the switch. The small tolerance absorbs
  // float rounding.
  EXPECT_LE(help.right(), sw.x - 24 + 0.01);
  EXPECT_FLOAT_EQ(sw.right(), 240);
  EXPECT_GT(help.h, 30);  // more than one line
}

TEST(UiLayout, ScrollAreaClipsAndScrollsWithWheel) {
  // The scroll state belongs to the test and is captured by reference, so the offset survives from
  // one build to the next.
  ScrollState scroll;
  UiHarness h(
      [&](Ui& u) {
        u.BeginColumn(Props().Fill());
        u.BeginScroll(scroll, Props().Grow().Label("scroll"));
        for (int i = 0; i < 20; ++i) {
          u.Spacer(Props().Height(50).Background(Color::Hex(0xFF0000)).Label("item" + std::to_string(i)));
        }
        u.End();
        u.End();
      },
      {200, 200});
  // Twenty items of 50 units make 1000 units of content in a 200-unit viewport, so the largest
  // offset is 1000 - 200 = 800.
  EXPECT_FLOAT_EQ(scroll.content_height, 1000);
  EXPECT_FLOAT_EQ(scroll.viewport_height, 200);
  h.Frame({InputEvent::Wheel({100, 100}, -2)});
  // Two wheel notches move 96 units, 48 for each notch. Item 2 starts at 2 * 50 = 100 in the
  // content and so appears at y = 4.
  EXPECT_FLOAT_EQ(scroll.offset, 96);
  EXPECT_FLOAT_EQ(h.ui.Find("item2")->y, 100 - 96);
  h.Frame({InputEvent::Wheel({100, 100}, -100)});
  EXPECT_FLOAT_EQ(scroll.offset, 800);  // clamped at the end
  scroll.offset = 0;                    // the caller owns the position
  h.Frame({});
  EXPECT_FLOAT_EQ(h.ui.Find("item0")->y, 0);
}

TEST(UiControls, DisabledPrimaryButtonIgnoresClicks) {
  bool enabled = false;
  int clicks = 0;
  UiHarness h([&](Ui& u) {
    if (u.PrimaryButton("保存", Props().Width(88).Disabled(!enabled))) {
      ++clicks;
    }
  });
  h.ClickOn("保存");
  EXPECT_EQ(clicks, 0);
  enabled = true;
  // The view reads the flag while building, so a frame is needed for the button to be rebuilt as
  // enabled before it is pressed.
  h.Frame({});
  h.ClickOn("保存");
  EXPECT_EQ(clicks, 1);
  EXPECT_FLOAT_EQ(h.ui.Find("保存")->w, 88);
}

TEST(UiControls, ButtonReportsClickOnlyWhenReleasedOverIt) {
  int clicks = 0;
  UiHarness h([&](Ui& u) {
    u.BeginColumn(Props().Pad(20));
    if (u.Button("Go")) {
      ++clicks;
    }
    u.End();
  });
  Rect b = *h.ui.Find("Go");
  Point in{b.x + 5, b.y + 5};
  // The press lands on the button and the release at (300, 250) lands outside it, all within one
  // frame, so the press alone must not count.
  h.Frame(
      {InputEvent::Move(in), InputEvent::Down(in), InputEvent::Move({300, 250}), InputEvent::Up({300, 250})});
  EXPECT_EQ(clicks, 0);
  h.Click(in);
  EXPECT_EQ(clicks, 1);
  // Keyboard: Tab to the button, Enter activates it.
  h.Key(Key::kTab);
  h.Key(Key::kEnter);
  EXPECT_EQ(clicks, 2);
}

TEST(UiControls, SelectChangesItsBoundText) {
  std::string value = "底部";
  int changes = 0;
  UiHarness h([&](Ui& u) {
    u.BeginColumn(Props().Pad(10));
    if (u.Select(value, {"底部", "顶部", "左侧", "右侧"}, Props().Width(200).Label("pos"))) {
      ++changes;
    }
    u.End();
  });
  // The list can take a click only once it is open, so choosing an item with the mouse takes two
  // separate clicks.
  h.ClickOn("pos");  // opens the list
  auto item = h.ui.Find("左侧");
  EXPECT_FALSE(item.has_value());  // items are painted, not elements
  Rect box = *h.ui.Find("pos");
  // Third item: list below the box, 4 units of padding, 32 per item.
  h.Click({box.x + 20, box.bottom() + 4 + 4 + 32 * 2 + 16});
  // With the items 32 high, the centre of item n lies 8 + 32 * n + 16 below the box. For n = 2
  // that is 88, which picks the third entry.
  EXPECT_EQ(value, "左侧");
  EXPECT_EQ(changes, 1);
  // Keyboard: focused select opens with Enter, moves with Down, picks with Enter.
  h.Key(Key::kEnter);
  // The opened list starts from the current value, index 2, so one Down reaches index 3, the last
  // entry.
  h.Key(Key::kDown);
  h.Key(Key::kEnter);
  EXPECT_EQ(value, "右侧");
  // A press elsewhere closes an open list without changing the value.
  h.ClickOn("pos");
  h.Click({390, 290});
  // This is where the first item would be if the list were still open. The value staying as it was
  // shows that the press elsewhere closed the list; this click merely lands below a closed box.
  h.Click({box.x + 20, box.bottom() + 4 + 4 + 16});
  EXPECT_EQ(value, "右侧");
}

TEST(UiControls, TextInputEditsWithCaretMovesAndSelection) {
  std::string text = "hello";
  int changes = 0;
  UiHarness h([&](Ui& u) {
    u.BeginColumn(Props().Pad(10));
    if (u.TextInput(text, Props().Width(240).Label("name").Placeholder("例如"))) {
      ++changes;
    }
    u.End();
  });
  Rect box = *h.ui.Find("name");
  h.Click({box.right() - 5, box.y + box.h / 2});  // caret to the end
  h.Type(" world");
  EXPECT_EQ(text, "hello world");
  h.Key(Key::kHome);
  // Home and two Rights put the caret after "he". The two shifted Rights then extend the selection
  // over "ll".
  h.Key(Key::kRight);
  h.Key(Key::kRight);
  h.Key(Key::kRight, {.shift = true});
  h.Key(Key::kRight, {.shift = true});
  h.Type("LL");  // replaces the selected "ll"
  EXPECT_EQ(text, "heLLo world");
  h.Key(Key::kEnd);
  h.Key(Key::kBackspace);
  EXPECT_EQ(text, "heLLo worl");
  // Copying leaves both the text and the selection in place, so the next typed text replaces
  // everything.
  h.Key(Key::kA, {.ctrl = true});
  h.Key(Key::kC, {.ctrl = true});
  EXPECT_EQ(h.clip, "heLLo worl");
  h.Type("中文");  // committed IME text replaces the selection
  EXPECT_EQ(text, "中文");
  // Left steps over the whole last character, which is three bytes in UTF-8, and leaves the caret
  // between the two. Backspace then removes the three bytes of the first one.
  h.Key(Key::kLeft);
  h.Key(Key::kBackspace);  // removes a whole multi-byte character
  EXPECT_EQ(text, "文");
  h.Key(Key::kEnd);
  h.Key(Key::kV, {.ctrl = true});
  EXPECT_EQ(text, "文heLLo worl");
  // The edits are two typed insertions, a backspace, the committed text, another backspace and the
  // paste, which makes six. Caret moves and the copy add nothing that the test relies on.
  EXPECT_GE(changes, 6);
  // The painted caret sits inside the box, where the input method's window is placed.
  auto caret = h.ui.CaretRect();
  ASSERT_TRUE(caret.has_value());
  EXPECT_GT(caret->x, box.x);
  EXPECT_LT(caret->right(), box.right());
  EXPECT_GT(caret->y, box.y);
}

// The field is bound to a double, limited to 0 to 1000, with a step of 4. The buttons and the
// arrow keys move by the step: 64 to 68 and back, and later 1000 to 996.
TEST(UiControls, NumberInputClampsAndSteps) {
  double margin = 64;
  UiHarness h([&](Ui& u) {
    u.BeginColumn(Props().Pad(10));
    u.NumberInput(margin, 0, 1000, 4, Props().Width(200).Label("margin"));
    u.End();
  });
  Rect box = *h.ui.Find("margin");
  h.Click({box.right() - 14, box.y + box.h / 2});  // "+"
  EXPECT_EQ(margin, 68);
  h.Click({box.right() - 40, box.y + box.h / 2});  // "−"
  EXPECT_EQ(margin, 64);
  // A click on the left part of the field focuses the text rather than a step button, so
  // select-all and typing replace the number. The typed 5000 is stored as 1000 at once, without
  // leaving the field.
  h.Click({box.x + 20, box.y + box.h / 2});
  h.Key(Key::kA, {.ctrl = true});
  h.Type("5000");
  EXPECT_EQ(margin, 1000);
  h.Key(Key::kDown);
  EXPECT_EQ(margin, 996);
}

TEST(UiControls, SwitchSegmentedAndSideListUpdateBindings) {
  bool on = false;
  int page = 0;
  std::string sel = "a";
  UiHarness h([&](Ui& u) {
    u.BeginColumn(Props().Pad(10).Gap(10));
    u.Switch(on, Props().Label("toggle"));
    u.Segmented(page, {"规则", "通用设置"}, Props().Width(200).EqualItems().Label("页面"));
    u.SideList(sel, {{"a", "First", ""}, {"b", "Second", "停用"}}, Props().Height(100).Label("list"));
    u.End();
  });
  h.ClickOn("toggle");
  EXPECT_TRUE(on);
  Rect seg = *h.ui.Find("页面");
  // Two equal segments share the width, so three quarters of the way across is the middle of the
  // second one.
  h.Click({seg.x + seg.w * 0.75f, seg.y + seg.h / 2});
  EXPECT_EQ(page, 1);
  Rect list = *h.ui.Find("list");
  // List rows are 36 units high. An offset of 46 is thus 10 units into the second row.
  h.Click({list.x + 20, list.y + 36 + 10});
  EXPECT_EQ(sel, "b");
  // The click also gave the list the keyboard focus, so Up moves the selection from the second row
  // back to the first.
  h.Key(Key::kUp);
  EXPECT_EQ(sel, "a");
}

TEST(UiControls, MenuButtonReportsChosenItem) {
  // MenuButton yields a value only in the build where an item is picked. Keeping it outside the
  // view, and writing it only when present, stops later passes from erasing it.
  std::optional<int> chosen;
  UiHarness h([&](Ui& u) {
    u.BeginColumn(Props().Pad(10));
    if (auto c = u.MenuButton("＋ 添加动作", {"音量增大", "音量减小", "静音"}, Props().Width(150))) {
      chosen = c;
    }
    u.End();
  });
  h.ClickOn("＋ 添加动作");
  Rect b = *h.ui.Find("＋ 添加动作");
  // Item n is centred 8 + 32 * n + 16 below the button, so 56 units down is index 1.
  h.Click({b.x + 20, b.bottom() + 8 + 32 + 16});
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(*chosen, 1);
}

TEST(UiControls, TabCyclesFocusInBuildOrderSkippingDisabled) {
  std::string a, b;
  UiHarness h([&](Ui& u) {
    u.BeginColumn(Props().Pad(10).Gap(8));
    u.TextInput(a, Props().Label("first"));
    u.Button("skip", Props().Disabled());
    u.TextInput(b, Props().Label("second"));
    u.End();
  });
  h.Key(Key::kTab);
  EXPECT_EQ(h.ui.Focused()->label, "first");
  h.Key(Key::kTab);
  EXPECT_EQ(h.ui.Focused()->label, "second");
  h.Type("x");
  EXPECT_EQ(b, "x");
  // Going backwards skips the disabled button as well, so focus passes from the second field
  // straight to the first.
  h.Key(Key::kTab, {.shift = true});
  EXPECT_EQ(h.ui.Focused()->label, "first");
}

// A part of a view that comes and goes before a field must not take the field's identity: the field
// keeps its focus and caret, and the new part does not inherit them.
TEST(UiIdentity, ConditionalSiblingKeepsFocusAndCaretOfLaterField) {
  // Each case names one way to keep a later field's identity steady: a key on the optional
  // sibling, an ID scope around the optional block, or a key on the field itself.
  struct Case {
    const char* name;
    std::function<void(Ui&, bool, std::string&)> before;  // built before the field
    Props field;
  };
  const std::vector<Case> cases = {
      {"keyed sibling",
       [](Ui& u, bool extra, std::string& other) {
         if (extra) {
           u.TextInput(other, Props().Key("hint"));
         }
       },
       Props()},
      {"block in its own ID scope",
       [](Ui& u, bool extra, std::string& other) {
         // The scope is pushed and popped whether or not the optional block is built. What changes
         // inside it then does not shift the identity of what follows.
         u.PushId("params");
         if (extra) {
           u.Text("hint");
           u.TextInput(other);
         }
         u.PopId();
       },
       Props()},
      {"keyed field",
       [](Ui& u, bool extra, std::string& other) {
         if (extra) {
           u.TextInput(other);
         }
       },
       Props().Key("name")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool extra = false;
    std::string name, other;
    UiHarness h([&](Ui& u) {
      u.BeginColumn(Props().Pad(10).Gap(8));
      c.before(u, extra, other);
      // The case is const, so its Props are copied before the width and label are added.
      u.TextInput(name, Props(c.field).Width(240).Label("name"));
      u.End();
    });
    h.ClickOn("name");
    h.Type("abc");
    // The caret now stands between "b" and "c". Text typed after the sibling appears must land
    // there, giving "abXc", and the new field must stay empty.
    h.Key(Key::kLeft);
    extra = true;
    h.Frame({});
    ASSERT_TRUE(h.ui.Focused().has_value());
    EXPECT_EQ(h.ui.Focused()->label, "name");
    h.Type("X");
    EXPECT_EQ(name, "abXc");
    EXPECT_EQ(other, "");
    extra = false;  // and back: the field still keeps them
    h.Frame({});
    h.Type("Y");
    EXPECT_EQ(name, "abXYc");
  }
}

TEST(UiControls, LongListsTakeClicksOnEveryItem) {
  std::vector<ListItem> items;
  items.reserve(300);
  for (int i = 0; i < 300; ++i) {
    items.push_back({"item" + std::to_string(i), "Item " + std::to_string(i), ""});
  }
  std::string sel;
  UiHarness h([&](Ui& u) { u.SideList(sel, items, Props().Fill().Label("list")); });
  h.Frame({InputEvent::Wheel({100, 100}, -200)});  // 9600 units down: item 270 starts at 120
  // With rows of 36 units, item 270 starts at 9720 in the content and at 9720 - 9600 = 120 on
  // screen. The click at 138 hits the middle of that row.
  h.Click({100, 138});
  EXPECT_EQ(sel, "item270");
}

TEST(UiDeathTest, UnbalancedBuildStopsDebugBuilds) {
  Fonts fonts;  // no faces: nothing is loaded in the child process
  // Every call builds one frame on a fresh Ui, so an unbalanced view cannot affect the next check.
  // In builds with NDEBUG, EXPECT_DEBUG_DEATH simply runs the statement in this process, so the
  // same views must then return normally.
  auto frame = [&](const std::function<void(Ui&)>& view) {
    Ui ui(fonts);
    ui.BeginFrame({200, 100}, 1, Theme::Light(), {});
    view(ui);
    ui.EndFrame();
  };
  // Release builds close what was left open and carry on.
  EXPECT_DEBUG_DEATH(frame([](Ui& u) { u.BeginColumn(); }), "without its End");
  EXPECT_DEBUG_DEATH(frame([](Ui& u) { u.End(); }), "End without a Begin");
  EXPECT_DEBUG_DEATH(frame([](Ui& u) { u.PushId("x"); }), "without its PopId");
  // Scopes must close in reverse order: an element cannot end while an ID pushed inside it is
  // still open.
  EXPECT_DEBUG_DEATH(frame([](Ui& u) {
                       u.BeginColumn();
                       u.PushId("x");
                       u.End();
                     }),
                     "PopId first");
}

TEST(UiPaint, BackgroundsBordersAndThemeRoles) {
  UiHarness h([](Ui& u) {
    const Theme& t = u.theme();
    u.BeginColumn(Props().Fill().Pad(20).Background(t.background));
    u.BeginColumn(
        Props().FillWidth().Height(100).Background(t.surface).Radius(12).Border(1, t.border).Label("card"));
    u.End();
    u.End();
  });
  Rect card = *h.ui.Find("card");
  // The sample is 50 units in from both edges, clear of the 1-unit border and the 12-unit corner
  // radius, so it shows the plain fill.
  Color inside = h.bitmap.ColorAt(static_cast<int>(card.x + 50), static_cast<int>(card.y + 50));
  EXPECT_EQ(inside, h.theme.surface);
  // The same column on the card's top row lies past the rounded corner, so it shows the border.
  // The corner pixel itself is outside the curve and shows what lies behind the card.
  EXPECT_EQ(h.bitmap.ColorAt(static_cast<int>(card.x + 50), static_cast<int>(card.y)), h.theme.border);
  EXPECT_EQ(h.bitmap.ColorAt(5, 5), h.theme.background);
  EXPECT_EQ(h.bitmap.ColorAt(static_cast<int>(card.x), static_cast<int>(card.y)),
            h.theme.background);  // rounded
  EXPECT_NE(Theme::Light().background, Theme::Dark().background);
}

}  // namespace
}  // namespace vantrel::gui
