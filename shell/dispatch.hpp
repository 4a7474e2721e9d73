/*
 * Entry points that turn a pointer event into a panel's command.
 */
#pragma once
#include "shell/regions.hpp"

namespace shell {

void DispatchCommand(const PointerEvent& event);
void MainPanelCommand(const PointerEvent& event);
void FileOptionsCommand(const PointerEvent& event);

}  // namespace shell
