#pragma once

#include "domain/entities/nav_section.h"

class QWidget;

namespace tervanis {

// The list view and the detail view of a section. Each call makes a new view that reads what it shows from the
// current provider scope; the caller owns it.
QWidget *sectionCenter(NavSection section);
QWidget *sectionDetail(NavSection section);

} // namespace tervanis
