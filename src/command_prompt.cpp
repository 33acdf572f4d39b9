#include "command_prompt.h"

#include "editor_window.h"

void EditorWindow::order() {}

void EditorWindow::save_file() {}
