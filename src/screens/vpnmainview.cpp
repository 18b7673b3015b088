#include "screens/vpnmainview.h"

namespace morvane {

VPNMainView::VPNMainView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("vpnMainView"));
}

} // namespace morvane
