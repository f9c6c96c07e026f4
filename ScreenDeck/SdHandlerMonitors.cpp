// The monitor stations a pad can drive: listing them, pointing the pad's
// outbound pin at the chosen one and showing its title.
#include <string>

#include "Panelkit/PanelkitCtrlIntf.h"
#include "ScreenDeck/SdHandler.h"
#include "ScreenDeck/SdHandlerSite.h"
#include "ScreenDeck/SdLog.h"
#include "ScreenDeck/SdPadConfig.h"
#include "Switchyard/AsyncSocketServiceCtrlIntf.h"
#include "Switchyard/CmdHost.h"

namespace kx {

// The list widget and monitors grow together, so entry i of one is entry i
// of the other.
void SdHandler::addMonitorInfo(const MonitorRec& monitor) {
    monitors.push_back(monitor);
    const std::string list = name + ".MonitorList";
    const char* items[] = {monitor.name.c_str()};
    site->getWdgOutbound()->ComboBox_SetList(list.c_str(), "", 1, items);
    if (monitors.size() != 1)
        return;
    // The first monitor is selected and switched to at once; no "ItemChange"
    // comes back for a selection the pad makes itself.
    site->getWdgOutbound()->ComboBox_SetCurSel(list.c_str(), 0);
    changeMonitor(0);
}

void SdHandler::changeMonitor(unsigned index) {
    // The widget may report an entry the pad never added.
    if (index >= monitors.size()) {
        SD_LOG_WARN("changeMonitor(): index out of range: " << index);
        return;
    }
    const MonitorRec monitor = monitors[index];

    CmdHost address;
    address.pinName = getOutboundPinName();
    address.host = monitor.host;
    address.port = monitor.port;
    address.remoteEndpoint = "PinCtrl";
    address.remoteArg1 = monitor.remoteArg1;
    address.remoteArg2 = monitor.remoteArg2;

    SD_LOG_DEBUG("changeMonitor(): index =" << index << ", pinName=" << address.pinName
                                            << ", port=" << address.port);
    site->getAsOutbound()->SetOutboundAddr(address);
    updateTitle(monitor);
}

// The template is read at each switch, so a change applies from the next one.
void SdHandler::updateTitle(const MonitorRec& monitor) {
    std::string title = site->getConfig()->title_template;
    replaceAll(title, "{0}", monitor.name.c_str());
    replaceAll(title, "{1}", monitor.host.c_str());
    replaceAll(title, "{2}", std::to_string(monitor.port).c_str());
    site->getWdgOutbound()->Window_SetText((name + ".TopBar").c_str(), title.c_str());
}

} // namespace kx
