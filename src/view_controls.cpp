// Font zoom and full-screen: they change how the window looks and nothing else.
#include "editor_window.h"

void EditorWindow::font_size_enlarge() {
    if (state_.font_size > 120) return;
    ++state_.font_size;
    apply_editor_font();
}

void EditorWindow::font_size_de() {
    if (state_.font_size < 12) return;
    --state_.font_size;
    apply_editor_font();
}

void EditorWindow::full_edited() {
    state_.full_edit = !state_.full_edit;
    if (state_.full_edit)
        showFullScreen();
    else
        showNormal();
}
