/*
 * Builds the dialogs and small panels in code, as templates: functions that take a root object and
 * fill it in. Making a template creates no objects; those appear when the engine instantiates it.
 * A template adds the controller to the root first, then the backdrop and panel, then the texts
 * and buttons, storing in the controller pointers to the parts it has to change later. Button
 * handlers hold references to components under that root, so they are good only as long as the
 * root lives. The Open functions instantiate a template, find its controller and hand over the
 * texts and callbacks.
 */
#include "app/scenes/Panels.h"
#include "engine/Button.h"
#include "engine/GameObject.h"
#include "engine/Image.h"
#include "engine/RectTransform.h"
#include "engine/Text.h"
#include "engine/TextField.h"
#include "engine/Toggle.h"
#include "ui/BoardCover.h"
#include "ui/ToggleController.h"

namespace pondle::scenes {

using engine::Color;
using engine::GameObject;
using engine::Vec2;

namespace {

// colours
constexpr Color kTitle = Color::Hex(0x5B3A1E);
constexpr Color kBody = Color::Hex(0x6E5238);
constexpr Color kOnButton = Color::White();

// type sizes, UI units
constexpr float kTitleSize = 52;
constexpr float kBodySize = 34;
// The font size of button labels, not a dimension of the button; kButtonSizeWide below holds the
// dimensions.
constexpr float kButtonSize = 38;

// SettingsPanel also takes its button row height from y. Its rows are 108 apart, so a y of 108 or
// more would close the gaps between the buttons.
constexpr Vec2 kButtonSizeWide{400, 96};

// Positions count from the middle of the parent to the middle of the child, with y growing
// upwards. In a panel 540 tall the edges are at 270 and -270, so a title 80 tall at y 190 covers
// 150 to 230 and leaves 40 above it.
GameObject& Element(GameObject& parent, const std::string& name, Vec2 position, Vec2 size) {
  auto& object = parent.engine().CreateObject(name, &parent);
  object.AddComponent<engine::RectTransform>().Place({0.5f, 0.5f}, position, size);
  return object;
}

// Looks the text up once, when the label is made. A label whose text changes later must be kept by
// pointer, as the controllers do with their titleLabel or statusLabel.
engine::Text& Label(GameObject& parent, const std::string& name, Vec2 position, Vec2 size, const std::string& text,
                    float fontSize, Color color, bool bold = false,
                    engine::Text::Align align = engine::Text::Align::Center) {
  auto& label = Element(parent, name, position, size).AddComponent<engine::Text>();
  label.text = parent.engine().Texts().Get(text); // a text id, or a text of its own
  label.fontSize = fontSize;
  label.color = color;
  label.bold = bold;
  label.align = align;
  return label;
}

// Returns the image rather than its object, so that a caller can round it, or keep it to swap the
// sprite; gameObject() leads back to the object for adding a Button or Toggle.
engine::Image& Picture(GameObject& parent, const std::string& name, Vec2 position, Vec2 size,
                       const std::string& sprite) {
  auto& image = Element(parent, name, position, size).AddComponent<engine::Image>();
  image.sprite = sprite;
  return image;
}

// A rounded button with a centred label child (named `labelName`, or "label").
engine::Button& PushButton(GameObject& parent, const std::string& name, Vec2 position, Vec2 size,
                           const std::string& sprite, const std::string& text, std::function<void()> onClick,
                           const std::string& labelName = "label") {
  auto& image = Picture(parent, name, position, size, sprite);
  image.rounded = true;
  // The button sits on the same object as its picture, and the label is a child of that object.
  // Callers rely on this when they start from the button and search its children for the Text.
  auto& button = image.gameObject().AddComponent<engine::Button>();
  button.onClick = std::move(onClick);
  auto& label = Label(image.gameObject(), labelName, {0, 0}, size, text, kButtonSize, kOnButton, true);
  // Element gave the label a fixed size about the centre. Anchors in opposite corners with no size
  // delta make it fill the button instead, so it follows the button's size.
  label.gameObject().GetComponent<engine::RectTransform>()->anchorMin = {0, 0};
  label.gameObject().GetComponent<engine::RectTransform>()->anchorMax = {1, 1};
  label.gameObject().GetComponent<engine::RectTransform>()->sizeDelta = {0, 0};
  return button;
}

// The root of every dialog: a dimmed backdrop over the whole screen that swallows presses, with the
// rounded panel of `panelSize` in its middle. Returns the panel.
GameObject& Backdrop(GameObject& root, const std::string& name, Vec2 panelSize, bool coversBoard = true) {
  root.name = name;
  // Stretches the root over its whole parent, so the shade and the button that catches presses
  // cover everything outside the panel too.
  auto& rect = root.AddComponent<engine::RectTransform>();
  rect.anchorMin = {0, 0};
  rect.anchorMax = {1, 1};
  rect.sizeDelta = {0, 0};
  auto& shade = root.AddComponent<engine::Image>();
  shade.sprite = "ui/shade";
  shade.color = Color{1, 1, 1, 0.85f};
  root.AddComponent<engine::Button>(); // no handler: it only keeps presses off what lies behind
  // BoardCover is the only difference between the two kinds of backdrop: without it presses are
  // still swallowed, but the game behind is not held.
  if (coversBoard) root.AddComponent<BoardCover>();
  // The panel is a child of the root, and the contents go into the panel, so their positions count
  // from its middle and its size sets the room they have.
  auto& panel = Picture(root, "panel", {0, 0}, panelSize, "ui/panel");
  panel.rounded = true;
  return panel.gameObject();
}

// Places a controller's root on top of the scene. Panels are UI: their world position does not matter.
template <class T> T& Open(engine::Engine& engine, const engine::Template& tmpl) {
  // T has to be the controller that the template adds to the root itself, because the lookup does
  // not search children and its result is dereferenced at once.
  return *engine.Instantiate(tmpl).template GetComponent<T>();
}

} // namespace

// Title, description and button text start empty and are filled through the stored pointers.
// OpenMessage does this with SetUp straight after building.
engine::Template MessageDialog() {
  return [](GameObject& root) {
    auto& c = root.AddComponent<MessageController>();
    auto& panel = Backdrop(root, "MessageController", {600, 540});
    c.titleLabel = &Label(panel, "MessageController.titleLabel", {0, 190}, {540, 80}, "", kTitleSize, kTitle, true);
    c.descLabel = &Label(panel, "MessageController.descLabel", {0, 20}, {520, 220}, "", kBodySize, kBody);
    // The label gets its own name here in place of "label", since its text comes from the caller
    // and it is addressed as a field of the controller.
    auto& button = PushButton(
        panel, "MessageController.button", {0, -180}, kButtonSizeWide, "ui/button/green", "",
        [&c] { c.CloseMessage(); }, "MessageController.closeLabel");
    // The button has a single Text below it, the label PushButton made, so searching by type finds
    // the right one. The other templates fetch their button labels the same way.
    c.closeLabel = button.gameObject().GetComponentInChildren<engine::Text>(true);
  };
}

// Yes and no are 230 wide at -130 and 130, so they cover -245 to -15 and 15 to 245: a gap of 30
// between them, and 55 to each edge of the 600 wide panel.
engine::Template YesNoDialog() {
  return [](GameObject& root) {
    auto& c = root.AddComponent<YesNoController>();
    auto& panel = Backdrop(root, "YesNoController", {600, 500});
    c.titleLabel = &Label(panel, "YesNoController.titleLabel", {0, 170}, {540, 80}, "", kTitleSize, kTitle, true);
    c.descLabel = &Label(panel, "YesNoController.descLabel", {0, 10}, {520, 200}, "", kBodySize, kBody);
    auto& yes = PushButton(panel, "YesNoController.yes", {-130, -170}, {230, 96}, "ui/button/green", "common.yes",
                           [&c] { c.Yes(); });
    auto& no =
        PushButton(panel, "YesNoController.no", {130, -170}, {230, 96}, "ui/button/red", "common.no", [&c] { c.No(); });
    c.yesLabel = yes.gameObject().GetComponentInChildren<engine::Text>(true);
    c.noLabel = no.gameObject().GetComponentInChildren<engine::Text>(true);
  };
}

// Uses the same controller and root name as YesNoDialog, so code that holds a yes/no template can
// take either, as the menu's requester does. The panel is 620 tall instead of 500 to fit a third
// button under the first two.
engine::Template SignInQuestion() {
  return [](GameObject& root) {
    auto& c = root.AddComponent<YesNoController>();
    // Not a cover of the board: a game on its end board that asks plays on behind it as behind the
    // leaderboard screen, whatever the answer and however long it takes.
    auto& panel = Backdrop(root, "YesNoController", {600, 620}, false);
    c.titleLabel = &Label(panel, "YesNoController.titleLabel", {0, 230}, {540, 80}, "", kTitleSize, kTitle, true);
    c.descLabel = &Label(panel, "YesNoController.descLabel", {0, 70}, {520, 200}, "", kBodySize, kBody);
    auto& yes = PushButton(panel, "YesNoController.yes", {-130, -110}, {230, 96}, "ui/button/green", "common.yes",
                           [&c] { c.Yes(); });
    auto& no =
        PushButton(panel, "YesNoController.no", {130, -110}, {230, 96}, "ui/button/red", "common.no", [&c] { c.No(); });
    c.yesLabel = yes.gameObject().GetComponentInChildren<engine::Text>(true);
    c.noLabel = no.gameObject().GetComponentInChildren<engine::Text>(true);
    auto& other = PushButton(panel, "YesNoController.other", {0, -230}, kButtonSizeWide, "ui/button/blue",
                             "signIn.haveCode", [&c] { c.Other(); });
    c.other = &other.gameObject();
    // Hidden until a caller wants a third answer. The controller keeps the object, not just the
    // label, so that the whole button can be shown. The panel keeps its height either way, leaving
    // the space empty.
    c.other->SetActive(false);
  };
}

// Only the reward text and the claim button's label are kept by the controller; the title and the
// picture of the box stay as built.
engine::Template GiftDialog() {
  return [](GameObject& root) {
    auto& c = root.AddComponent<GiftPopController>();
    auto& panel = Backdrop(root, "GiftPopController", {600, 600});
    Label(panel, "title", {0, 230}, {540, 80}, "gift.title", kTitleSize, kTitle, true);
    Picture(panel, "box", {0, 80}, {200, 200}, "gift/empty");
    c.reward = &Label(panel, "GiftPopController.reward", {0, -75}, {520, 80}, "", 56, kTitle, true);
    auto& claim = PushButton(panel, "GiftPopController.claim", {0, -205}, kButtonSizeWide, "ui/button/green",
                             "gift.claim", [&c] { c.Redeem(); });
    c.claimLabel = claim.gameObject().GetComponentInChildren<engine::Text>(true);
  };
}

engine::Template TutorialPanel(bool atStartOfPlay) {
  // The flag is captured by value because the template runs after TutorialPanel has returned.
  return [atStartOfPlay](GameObject& root) {
    auto& c = root.AddComponent<TutorialController>();
    c.once = atStartOfPlay;
    auto& panel = Backdrop(root, "TutorialController", {640, 960});
    Label(panel, "title", {0, 410}, {580, 80}, "guide.title", kTitleSize, kTitle, true);
    Label(panel, "tips", {0, 60}, {560, 580}, "guide.text", 30, kBody, false, engine::Text::Align::Left);
    auto& tickFace = Picture(panel, "TutorialController.tick", {-220, -300}, {72, 72}, "ui/tickbox/on");
    auto& tick = tickFace.gameObject().AddComponent<engine::Toggle>();
    // Set without notifying, so that building the panel does not count as the player changing the
    // choice. The face above starts with the matching "on" sprite; the two must agree.
    tick.SetIsOnWithoutNotify(true); // a first-time player sees the tips
    c.tick = &tick;
    // The toggle holds the state and the picture shows it. The controller gets both, with the two
    // sprite names, so it can change the face when the tick changes.
    c.tickFace = &tickFace;
    c.tickOn = "ui/tickbox/on";
    c.tickOff = "ui/tickbox/off";
    Label(panel, "tickLabel", {50, -300}, {420, 72}, "guide.showAtStart", 32, kBody, false, engine::Text::Align::Left);
    PushButton(panel, "TutorialController.close", {0, -405}, kButtonSizeWide, "ui/button/green", "common.close",
               [&c] { c.CloseBtn(); });
  };
}

engine::Template FirstGameStartPanel() {
  // what the first game's start panel says
  static const std::string kStartTitle = "guide.start.title";
  // Being static, these strings outlive the call, and the lambda can use them without capturing
  // them.
  static const std::string kStartText = "guide.start.text";
  static const std::string kStartButton = "guide.start.button";
  return [](GameObject& root) {
    auto& c = root.AddComponent<TutorialController>();
    // Tells the controller it is running this sheet and not the full guide. No tick box is made
    // here, so tick and tickFace are not set by this template.
    c.firstGame = true;
    root.name = "TutorialController";
    auto& rect = root.AddComponent<engine::RectTransform>();
    rect.anchorMin = {0, 0};
    rect.anchorMax = {1, 1};
    rect.sizeDelta = {0, 0};
    // The board stays in view under a faint shade; presses still go nowhere but the sheet's button.
    auto& shade = root.AddComponent<engine::Image>();
    shade.sprite = "ui/shade";
    // Backdrop is not used because its shade has an alpha of 0.85 and its panel sits in the
    // middle; here 0.2 keeps the board visible.
    shade.color = Color{1, 1, 1, 0.2f};
    root.AddComponent<engine::Button>();
    root.AddComponent<BoardCover>();
    auto& sheet = root.engine().CreateObject("TutorialController.sheet", &root);
    // Anchored to the bottom edge, not the centre: with its middle at 200 and a height of 340, the
    // sheet covers 30 to 370 above the bottom of the screen.
    sheet.AddComponent<engine::RectTransform>().Place({0.5f, 0}, {0, 200}, {680, 340});
    auto& face = sheet.AddComponent<engine::Image>();
    face.sprite = "ui/panel";
    face.rounded = true;
    Label(sheet, "title", {0, 120}, {620, 70}, kStartTitle, 46, kTitle, true);
    Label(sheet, "TutorialController.startText", {0, 20}, {620, 120}, kStartText, 30, kBody);
    PushButton(sheet, "TutorialController.close", {0, -105}, {320, 96}, "ui/button/green", kStartButton,
               [&c] { c.CloseBtn(); });
  };
}

engine::Template CreditsPanel() {
  return [](GameObject& root) {
    auto& c = root.AddComponent<CreditsController>();
    auto& panel = Backdrop(root, "CreditsController", {600, 760});
    Label(panel, "title", {0, 310}, {540, 80}, "credits.title", kTitleSize, kTitle, true);
    Picture(panel, "logo", {0, 170}, {160, 160}, "logo/pond");
    // The text is 330 tall around -75, so its top edge is at 90, exactly where the logo ends. A
    // taller text box has to move down or it runs into the logo.
    Label(panel, "text", {0, -75}, {520, 330}, "credits.text", 28, kBody);
    PushButton(panel, "CreditsController.close", {0, -305}, kButtonSizeWide, "ui/button/green", "common.close",
               [&c] { c.CloseBtn(); });
  };
}

engine::Template SettingsPanel(bool withAccount, bool withLanguage) {
  return [withAccount, withLanguage](GameObject& root) {
    auto& c = root.AddComponent<SettingController>();
    // These are templates, not panels: nothing of the guide, the credits or the question exists
    // until the controller instantiates one.
    c.guide = TutorialPanel();
    c.credits = CreditsPanel();
    c.leaveQuestion = YesNoDialog();
    // The default for a panel opened from a game. OpenSettings overwrites it after building, so
    // the value set here must not be relied on while the template runs.
    c.isMenu = false;
    // Top down: the title, the music and sound switches with their captions, the "Reduce motion" tick box, then
    // a column of buttons (the language button and the account's two between the credits and quit) and Done a
    // little apart. The panel is as tall as what it holds, so the tallest (the menu's, signed in) still fits a
    // 9:16 screen.
    constexpr float kMargin = 30, kTitleH = 80, kToggleH = 150, kCaptionH = 50, kTickH = 72, kPitch = 108,
                    kBeforeDone = 18, kGap = 16;
    // The four that are always there are guide, credits, quit and done. A button added below must
    // be counted here too, or the column runs past the panel's bottom edge.
    const int buttons = 4 + (withLanguage ? 1 : 0) + (withAccount ? 2 : 0);
    // Comes to 466 plus 108 for each button: 898 with four, 1222 with all seven, which still fits
    // the 1280 reference. The bracket takes off the gap of 12 that would follow the last button.
    const float height = kMargin + kTitleH + kGap + kToggleH + kCaptionH + kGap + kTickH + kGap +
                         float(buttons) * kPitch - (kPitch - kButtonSizeWide.y) + kBeforeDone + kMargin;
    auto& panel = Backdrop(root, "SettingController", {620, height});
    float top = height / 2 - kMargin; // the next row's top edge
    // Hands out rows from the top down: returns the middle of a row h tall and moves top below it
    // and the gap after it. With four buttons top starts at 419, so the title gets 379 and top
    // becomes 323. Each call uses up space, so calls must come in the order the rows appear.
    auto row = [&top](float h, float after) {
      float middle = top - h / 2;
      top -= h + after;
      return middle;
    };
    Label(panel, "title", {0, row(kTitleH, kGap)}, {560, 80}, "settings.title", kTitleSize, kTitle, true);

    // Both rows are taken once, before the switches are made, because music and sound share them.
    // The gap of 0 puts the caption directly under its switch; with four buttons they land at 248
    // and 148.
    const float toggleY = row(kToggleH, 0), captionY = row(kCaptionH, kGap);
    auto makeToggle = [&panel, toggleY, captionY](const std::string& name, float x, const std::string& on,
                                                  const std::string& off,
                                                  const std::string& caption) -> ToggleController& {
      auto& face = Picture(panel, name, {x, toggleY}, {150, 150}, on);
      auto& toggle = face.gameObject().AddComponent<ToggleController>();
      // The controller is given its own picture and both sprite names, so a switch can change its
      // face by itself. isOn matches the "on" sprite the picture starts with.
      toggle.button = &face;
      toggle.On = on;
      toggle.Off = off;
      toggle.isOn = true;
      // Captures the component, which lives on the object, and none of the layout values, which
      // are gone once the template has run.
      face.gameObject().AddComponent<engine::Button>().onClick = [&toggle] { toggle.OnSwitch(); };
      Label(panel, "caption", {x, captionY}, {220, 50}, caption, kBodySize, kBody, true);
      return toggle;
    };
    c.music = &makeToggle("SettingController.music", -120, "icon/music/on", "icon/music/off", "settings.music");
    c.sound = &makeToggle("SettingController.sound", 120, "icon/sound/on", "icon/sound/off", "settings.sound");

    const float tickY = row(kTickH, kGap);
    // Starts with the "off" sprite. As in the guide, the controller gets both the toggle and its
    // picture, so state and face can be kept in step.
    auto& tickFace = Picture(panel, "SettingController.motion", {-240, tickY}, {kTickH, kTickH}, "ui/tickbox/off");
    c.reduceMotion = &tickFace.gameObject().AddComponent<engine::Toggle>();
    c.reduceMotionFace = &tickFace;
    Label(panel, "SettingController.motionLabel", {50, tickY}, {480, kTickH}, "settings.reduceMotion", kBodySize, kBody,
          true, engine::Text::Align::Left);

    // Takes the next row on every call, so the order of the calls below is the order on screen. It
    // captures the layout by reference and must only be used while the panel is being built; the
    // handlers passed in capture just the controller.
    auto button = [&](const std::string& name, const std::string& sprite, const std::string& label,
                      std::function<void()> onClick, bool last = false) -> engine::Button& {
      float y = row(kButtonSizeWide.y, last ? 0 : kPitch - kButtonSizeWide.y);
      return PushButton(panel, name, {0, y}, kButtonSizeWide, sprite, label, std::move(onClick));
    };
    button("SettingController.guide", "ui/button/blue", "guide.title", [&c] { c.CallGuide(); });
    button("SettingController.credits", "ui/button/orange", "credits.title", [&c] { c.CallCredits(); });
    if (withLanguage) {
      auto& language = button("SettingController.language", "ui/button/blue", "", [&c] { c.NextLanguage(); });
      // Built without a text of its own; the controller keeps the label so it can show the
      // language. Without the language button this pointer is not set here.
      c.languageLabel = language.gameObject().GetComponentInChildren<engine::Text>(true);
    }
    if (withAccount) {
      // Set only together with the two buttons that lead to them, so a panel without an account
      // has neither the templates nor a way to ask for them.
      c.moveAccount = MoveAccountPanel();
      c.chooseName = NamePanel();
      button("SettingController.move", "ui/button/blue", "move.title", [&c] { c.CallMove(); });
      button("SettingController.name", "ui/button/blue", "name.title", [&c] { c.CallName(); });
    }
    // Marked last so that row leaves no gap after it; the larger gap before Done is added by hand
    // below.
    button(
        "SettingController.quit", "ui/button/red", "settings.quit", [&c] { c.QuitGame(); }, true);
    // Makes the gap 30: the usual 12 between buttons plus 18 to set Done apart. With four buttons
    // Done lands at -371 and ends at -419, leaving the margin of 30 above the edge at -449.
    top -= kBeforeDone + (kPitch - kButtonSizeWide.y);
    button(
        "SettingController.done", "ui/button/green", "settings.done", [&c] { c.Done(); }, true);
  };
}

namespace {

// A one-line text field: a white rounded box with the text (or its placeholder) inside, where the device's
// keyboard types.
engine::TextField& Field(GameObject& parent, const std::string& name, Vec2 position, Vec2 size,
                         const std::string& placeholder, float fontSize) {
  // The box is the object that carries the field, and the text is a child of it that the field
  // writes to through its label pointer.
  auto& box = Picture(parent, name, position, size, "ui/panel");
  box.rounded = true;
  auto& field = box.gameObject().AddComponent<engine::TextField>();
  field.placeholder = parent.engine().Texts().Get(placeholder);
  field.fontSize = fontSize;
  field.textColor = kTitle;
  // The label is 40 narrower than the box, which keeps the text 20 clear of each rounded side: 500
  // wide in a box of 540. It starts out showing the placeholder that was looked up above.
  field.label =
      &Label(box.gameObject(), "text", {0, 0}, {size.x - 40, size.y}, field.placeholder, fontSize, kTitle, true);
  return field;
}

} // namespace

engine::Template MoveAccountPanel() {
  return [](GameObject& root) {
    auto& c = root.AddComponent<MoveAccountController>();
    auto& panel = Backdrop(root, "MoveAccountController", {640, 860});
    Label(panel, "title", {0, 350}, {580, 80}, "move.title", 46, kTitle, true);
    // Code, expiry and description are separate labels, so each can be changed alone while the
    // panel stays open.
    c.codeLabel = &Label(panel, "MoveAccountController.codeLabel", {0, 220}, {600, 120}, "", 38, kTitle, true);
    c.expiryLabel = &Label(panel, "MoveAccountController.expiryLabel", {0, 120}, {560, 60}, "", kBodySize, kBody, true);
    c.descLabel = &Label(panel, "MoveAccountController.descLabel", {0, -60}, {560, 260}, "", 30, kBody);
    auto& again = PushButton(panel, "MoveAccountController.again", {-140, -330}, {260, 96}, "ui/button/blue",
                             "move.newCode", [&c] { c.Ask(); });
    // Kept because the same button both asks for a code and may need another caption; its press
    // calls Ask again on the same panel.
    c.retryLabel = again.gameObject().GetComponentInChildren<engine::Text>(true);
    PushButton(panel, "MoveAccountController.close", {140, -330}, {260, 96}, "ui/button/green", "common.close",
               [&c] { c.CloseBtn(); });
  };
}

engine::Template NamePanel() {
  return [](GameObject& root) {
    auto& c = root.AddComponent<NameController>();
    auto& panel = Backdrop(root, "NameController", {640, 760});
    Label(panel, "title", {0, 300}, {580, 80}, "name.title", kTitleSize, kTitle, true);
    c.currentLabel = &Label(panel, "NameController.currentLabel", {0, 200}, {580, 70}, "", kBodySize, kBody, true);
    c.field = &Field(panel, "NameController.field", {0, 80}, {540, 100}, "name.placeholder", 40);
    // Room for the outcome of a press on save, which goes to Send. The panel has its own close
    // button, so sending and closing are separate steps.
    c.statusLabel = &Label(panel, "NameController.statusLabel", {0, -70}, {560, 150}, "", 30, kBody);
    PushButton(panel, "NameController.send", {-140, -270}, {260, 96}, "ui/button/green", "name.save",
               [&c] { c.Send(); });
    PushButton(panel, "NameController.close", {140, -270}, {260, 96}, "ui/button/red", "common.close",
               [&c] { c.CloseBtn(); });
  };
}

engine::Template ClaimCodePanel() {
  return [](GameObject& root) {
    auto& c = root.AddComponent<ClaimCodeController>();
    auto& panel = Backdrop(root, "ClaimCodeController", {640, 800});
    Label(panel, "title", {0, 320}, {580, 80}, "signIn.haveCode", kTitleSize, kTitle, true);
    Label(panel, "desc", {0, 190}, {560, 140}, "claim.text", 30, kBody);
    // The placeholder is literal text that shows the shape of a code, not a text id like the one
    // in NamePanel. The smaller font, 34 against 40, makes room for its length.
    c.field = &Field(panel, "ClaimCodeController.field", {0, 50}, {540, 100}, "ABCD-EFGH-JKMN-PQRS", 34);
    c.statusLabel = &Label(panel, "ClaimCodeController.statusLabel", {0, -100}, {560, 150}, "", 30, kBody);
    PushButton(panel, "ClaimCodeController.claim", {-140, -290}, {260, 96}, "ui/button/green", "signIn.title",
               [&c] { c.Claim(); });
    PushButton(panel, "ClaimCodeController.back", {140, -290}, {260, 96}, "ui/button/red", "common.back",
               [&c] { c.Back(); });
  };
}

MessageController& OpenMessage(engine::Engine& engine, const std::string& title, const std::string& desc,
                               const std::string& button, bool dismissable, MessageListener close) {
  auto& c = Open<MessageController>(engine, MessageDialog());
  // The listener is moved into the controller, which then owns it. The returned reference must not
  // be kept past the panel's closing.
  c.SetUp(title, desc, button, dismissable, std::move(close));
  return c;
}

YesNoController& OpenYesNo(engine::Engine& engine, const std::string& title, const std::string& desc,
                           YesNoListener listener) {
  auto& c = Open<YesNoController>(engine, YesNoDialog());
  c.SetUp(title, desc, std::move(listener));
  return c;
}

GiftPopController& OpenGift(engine::Engine& engine, int rewards, ClaimListener claim) {
  auto& c = Open<GiftPopController>(engine, GiftDialog());
  c.SetUp(rewards, std::move(claim));
  return c;
}

TutorialController& OpenTutorial(engine::Engine& engine) { return Open<TutorialController>(engine, TutorialPanel()); }

CreditsController& OpenCredits(engine::Engine& engine) { return Open<CreditsController>(engine, CreditsPanel()); }

YesNoController& OpenSignIn(engine::Engine& engine, const std::string& why, std::function<void(bool agreed)> answer) {
  auto& c = Open<YesNoController>(engine, SignInQuestion());
  // The title is fixed and the caller supplies only the reason. The third answer stays hidden
  // unless the caller asks for it on the returned controller.
  c.SetUp("signIn.title", why, std::move(answer));
  return c;
}

ClaimCodeController& OpenClaimCode(engine::Engine& engine, std::function<void(const std::string& name)> claimed,
                                   std::function<void()> back) {
  auto& c = Open<ClaimCodeController>(engine, ClaimCodePanel());
  c.SetUp(std::move(claimed), std::move(back));
  return c;
}

SettingController& OpenSettings(engine::Engine& engine, bool isMenu, Closed closed) {
  // Uses the defaults, so this panel has neither the language button nor the account's two, even
  // when isMenu is true. The menu gets those by holding a template made with its own arguments.
  auto& c = Open<SettingController>(engine, SettingsPanel());
  c.isMenu = isMenu;
  c.AddListener(std::move(closed));
  return c;
}

} // namespace pondle::scenes
