// Delegates that take every operation of a protocol and only read what they
// are given, for the decoding proxies under fuzzing.
#pragma once

#include "FuzzSupport.h"
#include "Panelkit/PanelkitCtrlIntf.h"
#include "ScreenDeck/ScreenDeck.h"
#include "Switchyard/AsyncSocketServiceCtrlIntf.h"
#include "Vidframe/VidframeProtocol.h"

namespace kx::fuzz {

class PanelkitSink final : public PanelkitCtrlIntf {
public:
    PanelkitCtrlIntf* getDelegate() override { return this; }
    void Window_SetEvent2(const char* a, const char* b, const char* c) override {
        touch(a), touch(b), touch(c);
    }
    void Window_SetFocus(const char* a) override { touch(a); }
    void Window_SetBackgroundStyle(const char* a, const char* b) override { touch(a), touch(b); }
    void Window_SetText(const char* a, const char* b) override { touch(a), touch(b); }
    void Window_SetWindowPos(const char* a, const char* b, int, int, int, int) override {
        touch(a), touch(b);
    }
    void Window_AlignWindowPos(const char* a, const char* b, const char* c,
                               const char* d) override {
        touch(a), touch(b), touch(c), touch(d);
    }
    void Window_Show(const char* a, int) override { touch(a); }
    void Button_SetCheck(const char* a, int) override { touch(a); }
    void ComboBox_SetList(const char* a, const char* b, int count,
                          const char* const* items) override {
        touch(a), touch(b), touchList(count, items);
    }
    void ComboBox_SetCurSel(const char* a, int) override { touch(a); }
    void LayoutBlock_Morphing(const char* a, int, int, int, int, int, const char* b) override {
        touch(a), touch(b);
    }
    void DateTimePicker_QueryValue(const char* a, const char* b) override { touch(a), touch(b); }
    void OnEvent(const char* a, const char* b) override { touch(a), touch(b); }
    void DateTimePicker_QueryValueResult(const char* a, const char* b, const SystemTimeRec&,
                                         const char* c) override {
        touch(a), touch(b), touch(c);
    }
    void DragDrop_DropData(const char* a, const char* b, const char* data, int length) override {
        touch(a), touch(b);
        if (length < 0)
            fault("DragDrop_DropData: negative length reached the delegate");
        touchBytes(data, length);
    }
    void ComboBox_ItemChange(const char* a, int, const char* b, const char* c) override {
        touch(a), touch(b), touch(c);
    }
};

class VidframeSink final : public VidframeProtocol {
public:
    VidframeProtocol* getDelegate() override { return this; }
    void SetConfigInt(const char* a, int) override { touch(a); }
    void SetEvent(const char* a, const char* b, const char* c) override {
        touch(a), touch(b), touch(c);
    }
    void OnDisplayEvent(int, const char* a, const char* b) override { touch(a), touch(b); }
    void SetActiveLayoutPattern(const char* a, const char* b, const char* c) override {
        touch(a), touch(b), touch(c);
    }
    void SetLayoutSource(const char* a, const NetworkVideoSourceRec&) override { touch(a); }
    void RemoveLayoutSource(const char* a, const char* b) override { touch(a), touch(b); }
    void StopTour(const char* a) override { touch(a); }
    void SwitchTour(const char* a, const char* b) override { touch(a), touch(b); }
    void DoPlayCmd(const char* a, const char* b, const char* c) override {
        touch(a), touch(b), touch(c);
    }
    void PlaySeek(const char* a, const char* b, const CTimestamp&, const char* c, const char* d,
                  const char* e, const char* f) override {
        touch(a), touch(b), touch(c), touch(d), touch(e), touch(f);
    }
    void AddChannel(const NetworkVideoSourceRec&) override {}
    void AddChannel_SM(const NetworkVideoSourceRec&, char* a, char* b, char* c) override {
        touch(a), touch(b), touch(c);
    }
    void AddPattern(const char* a, const char* b, const char* c, int count,
                    const char* const* items) override {
        touch(a), touch(b), touch(c), touchList(count, items);
    }
    void AddTour(const char* a, int, int, int count, const char* const* items) override {
        touch(a), touchList(count, items);
    }
    void SetPatternTypeConfig(const char* a, const char* b, int) override { touch(a), touch(b); }
};

class AsyncSocketSink final : public AsyncSocketServiceCtrlIntf {
public:
    AsyncSocketServiceCtrlIntf* getDelegate() override { return this; }
    void SetOutboundAddr(const CmdHost&) override {}
    void BindInboundEndpoint(const char* a, const char* b) override { touch(a), touch(b); }
    void EnableListenPort(int, int) override {}
    void CreateAsyncSocketServer(int, int, int) override {}
    void SetParameter(const char* a, int) override { touch(a); }
};

class ScreenDeckSink final : public ScreenDeckProtocol {
public:
    ScreenDeckProtocol* getDelegate() override { return this; }
    void AddScreenDeckWindow(const char* a, const SdCreationGuiRec& rec) override {
        touch(a), touch(rec.hostData.c_str()), touch(rec.options.c_str());
    }
    void AddMonitorInfo(const char* a, const MonitorRec& rec) override {
        touch(a), touch(rec.host.c_str());
    }
    void SetConfigStr(const char* a, const char* b) override { touch(a), touch(b); }
    void SetConfigInt(const char* a, int) override { touch(a); }
    void AddChannel(const char* a, const NetworkVideoSourceRec&) override { touch(a); }
    void AddChannel_SM(const char* a, const NetworkVideoSourceRec&, char* b, char* c,
                       char* d) override {
        touch(a), touch(b), touch(c), touch(d);
    }
    void AddPattern(const char* a, const char* b, const char* c, const char* d, const char* e,
                    int count, const char* const* items) override {
        touch(a), touch(b), touch(c), touch(d), touch(e), touchList(count, items);
    }
    void AddTour(const char* a, const char* b, const char* c, int, int, int count,
                 const char* const* items) override {
        touch(a), touch(b), touch(c), touchList(count, items);
    }
    void SetPatternOfActiveMonitor(const char* a, const char* b) override { touch(a), touch(b); }
    void SetTourOfActiveMonitor(const char* a, const char* b) override { touch(a), touch(b); }
};

class SdHelperSink final : public SdHelperIntf {
public:
    bool handleCmd(CmdParser*) override { return false; }
    SdHelperIntf* getDelegate() override { return this; }
    void Helper_InitializeSdGui(const char* a, const char* b, const char* c, const char* d, int,
                                int, int, int, const char* e) override {
        touch(a), touch(b), touch(c), touch(d), touch(e);
    }
    void Helper_SetupVidframeConnection(const char* a, const char* b, const char* c) override {
        touch(a), touch(b), touch(c);
    }
    void Helper_InitializeSdDropTarget(const char* a, const char* b) override {
        touch(a), touch(b);
    }
};

} // namespace kx::fuzz
