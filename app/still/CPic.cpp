#include "still/CPic.h"
#include "graph/CFilterGraph.h"
#include "settings/CMenu.h"

CPic::CPic() : pMenu(CMenu::Instance()) {}

CPic::~CPic() = default;

// The still-picture command comes with the still-picture feature.
void CFilterGraph::TakeStill() {}
