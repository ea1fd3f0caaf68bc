#pragma once
// The frame's four docking panes: the component library (ClassView.h), the
// project tree (ProjectView.h), the watch pane and the property pane.
#include "ClassView.h"
#include "FramePane.h"
#include "ProjectView.h"
#include "PropertiesWnd.h"
#include "WatchView.h"
