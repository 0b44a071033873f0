#include "core/app_state.h"

AppState app;
ui::ToolkitState& ui::toolkit = app;
