// A look at the game's UI kit in one screen: the animated background in its
// three themes (with the teleport flash every few seconds), icon buttons with
// a label, a bubble and a disabled one, image buttons, both meters, a
// three-page slider with arrows, and the confirm dialog, open at the start
// and again from its button. Every object the scene makes carries a "demo_ui."
// tag on the scene group.
#pragma once

namespace eng {
class Engine;
}

namespace app {

void openUiDemo(eng::Engine& engine);

}  // namespace app
