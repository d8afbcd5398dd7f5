/*
 * Takes a scanner source from loading to image transfer by sending triplets to a source manager
 * entry. Most calls go through CallSourceManager, which keeps the return code in m_nLastRC, and
 * the open and enabled flags are set from its result and guard the later steps. BeginAcquire opens
 * the source if needed, sets the image count and enables the source. From then on the host must
 * pass its messages to HandleTwainMessage, which starts the transfer loop or closes the source as
 * the source asks. Unloading goes back in reverse order: disable, close the source, close the
 * manager, release the entry.
 */
#include "platform/scan/twain.h"

#include <cstring>

namespace platform::scan {

void SetTwainText(TW_STR32& field, const char* text) {
    field.fill('\0');
    // strncpy writes no terminator when the text fills its limit. The fill above leaves the last
    // of the 34 bytes zero, so a longer text still ends in NUL.
    std::strncpy(field.data(), text, field.size() - 1);
}

// Written byte by byte, so the layout depends on neither the machine's byte order nor struct
// padding. Type 4 with item 7 becomes 04 00 07 00 00 00.
std::vector<std::uint8_t> MakeOneValue(std::uint16_t itemType, std::uint32_t item) {
    return {static_cast<std::uint8_t>(itemType), static_cast<std::uint8_t>(itemType >> 8),
            static_cast<std::uint8_t>(item),     static_cast<std::uint8_t>(item >> 8),
            static_cast<std::uint8_t>(item >> 16), static_cast<std::uint8_t>(item >> 24)};
}

// A container under 6 bytes gives false and leaves both outputs as they were; bytes past the sixth
// are ignored.
bool ReadOneValue(const std::vector<std::uint8_t>& c, std::uint16_t& itemType, std::uint32_t& item) {
    if (c.size() < 6) return false;
    itemType = static_cast<std::uint16_t>(c[0] | c[1] << 8);
    // Each byte is widened before the shift, because a plain byte promotes to int and a high byte
    // shifted by 24 would not fit one.
    item = static_cast<std::uint32_t>(c[2]) | static_cast<std::uint32_t>(c[3]) << 8 | static_cast<std::uint32_t>(c[4]) << 16 |
           static_cast<std::uint32_t>(c[5]) << 24;
    return true;
}

CTwain::CTwain(SourceManagerLoader loader) : loader_(std::move(loader)) {}

CTwain::~CTwain() { UnloadSourceManager(); }

void CTwain::FillIdentity() {
    m_AppId.Id = 0;
    m_AppId.Version.MajorNum = 1;
    m_AppId.Version.MinorNum = 0;
    m_AppId.Version.Language = TWLG_USA;
    m_AppId.Version.Country = TWCY_USA;
    SetTwainText(m_AppId.Version.Info, "1.0");
    m_AppId.ProtocolMajor = 1;
    m_AppId.ProtocolMinor = 8;
    m_AppId.SupportedGroups = DG_CONTROL | DG_IMAGE;
    SetTwainText(m_AppId.Manufacturer, "MOBRE");
    SetTwainText(m_AppId.ProductFamily, "Generic");
    SetTwainText(m_AppId.ProductName, "Twain Test");
}

// True means that the library is loaded, not that the manager opened; m_bDSMOpen tells that. When
// already loaded it returns at once and keeps the first window.
bool CTwain::LoadSourceManager(std::uintptr_t window) {
    if (m_pDSMEntry) return true;
    m_AppId = TW_IDENTITY{};
    if (window == 0) return false;
    m_hParent = window;
    m_pDSMEntry = loader_ ? loader_() : nullptr;
    if (!m_pDSMEntry) return false;
    // The identity must be filled in before the open call below, which passes it to the manager.
    FillIdentity();
    m_bDSMOpen = CallSourceManager(&m_AppId, nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &m_hParent) ? 1 : 0;
    return true;
}

void CTwain::UnloadSourceManager() {
    if (!m_pDSMEntry) return;
    if (m_bDSMOpen) {
        CloseSource();
        CallSourceManager(&m_AppId, nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &m_hParent);
        m_bDSMOpen = 0;
    }
    // Released last, since the closing calls above still go through this entry.
    m_pDSMEntry.reset();
}

// True only for TWRC_SUCCESS. Codes such as TWRC_XFERDONE or TWRC_CHECKSTATUS also give false, so
// callers that expect them must look at m_nLastRC.
bool CTwain::CallSourceManager(TW_IDENTITY* origin, TW_IDENTITY* destination, std::uint32_t group, std::uint16_t dataType,
                               std::uint16_t message, void* data) {
    if (!m_pDSMEntry) {
        m_nLastRC = TWRC_FAILURE;
        return false;
    }
    m_nLastRC = m_pDSMEntry->Entry(origin, destination, group, dataType, message, data);
    // Asked directly at the entry and not through this method, so m_nLastRC keeps the code of the
    // call that the caller made.
    if (m_nLastRC != TWRC_SUCCESS) m_pDSMEntry->Entry(origin, destination, DG_CONTROL, DAT_STATUS, MSG_GET, &m_Status);
    return m_nLastRC == TWRC_SUCCESS;
}

bool CTwain::ChooseSource() {
    // Must come before m_SourceId is cleared, because closing a source passes that identity to the
    // manager.
    CloseSource();
    m_SourceId = TW_IDENTITY{};
    if (!m_bSourceSelected)
        m_bSourceSelected = CallSourceManager(&m_AppId, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETDEFAULT, &m_SourceId) ? 1 : 0;
    if (CallSourceManager(&m_AppId, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_USERSELECT, &m_SourceId)) m_bSourceSelected = 1;
    return m_bSourceSelected != 0;
}

bool CTwain::OpenSource(const TW_IDENTITY* source) {
    if (source) m_SourceId = *source;
    if (!m_pDSMEntry) return false;
    if (m_bDSMOpen) {
        if (!m_bSourceSelected)
            m_bSourceSelected = CallSourceManager(&m_AppId, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETDEFAULT, &m_SourceId) ? 1 : 0;
        m_bSourceOpen = CallSourceManager(&m_AppId, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &m_SourceId) ? 1 : 0;
    }
    return m_bDSMOpen && m_bSourceOpen;
}

bool CTwain::CloseSource() {
    if (!m_pDSMEntry || !m_bDSMOpen || !m_bSourceOpen) return false;
    // TWAIN wants a source disabled before it is closed; this does nothing when the source is not
    // enabled.
    DisableSource();
    CallSourceManager(&m_AppId, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &m_SourceId);
    m_bSourceOpen = 0;
    return true;
}

int CTwain::ShouldTransfer(const TW_IMAGEINFO&) { return 0; }

// Asked only when the source itself requests closing. A direct CloseSource or an unload does not
// consult it.
bool CTwain::CanCloseSource() { return true; }

bool CTwain::EnableSource() {
    if (!m_pDSMEntry || !m_bDSMOpen || !m_bSourceOpen) return false;
    // A second enable is not sent to a source that is already enabled.
    if (m_bSourceEnabled) return true;
    TW_USERINTERFACE ui;
    ui.ShowUI = 1;
    ui.ModalUI = 1;
    ui.hParent = m_hParent;
    m_bSourceEnabled = CallSourceManager(&m_AppId, &m_SourceId, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui) ? 1 : 0;
    return m_bSourceEnabled != 0;
}

// The flag is cleared only after the manager reports success; after a failed call the source still
// counts as enabled.
bool CTwain::DisableSource() {
    if (!m_bSourceEnabled) return false;
    TW_USERINTERFACE ui;
    if (!CallSourceManager(&m_AppId, &m_SourceId, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui)) return false;
    m_bSourceEnabled = 0;
    return true;
}

// Without an open source this returns false and leaves m_nLastRC at the code of an earlier call.
bool CTwain::SetCapability(std::uint16_t cap, std::uint16_t itemType, std::uint32_t value) {
    if (!m_pDSMEntry || !m_bDSMOpen || !m_bSourceOpen) return false;
    TW_CAPABILITY capability;
    capability.Cap = cap;
    capability.ConType = TWON_ONEVALUE;
    capability.hContainer = MakeOneValue(itemType, value);
    return CallSourceManager(&m_AppId, &m_SourceId, DG_CONTROL, DAT_CAPABILITY, MSG_SET, &capability);
}

// Writes value only when the container can be decoded. The item type is read but not reported to
// the caller.
bool CTwain::QueryTransferCount(std::uint32_t& value) {
    if (!m_pDSMEntry || !m_bDSMOpen || !m_bSourceOpen) return false;
    TW_CAPABILITY capability;
    capability.Cap = CAP_XFERCOUNT;
    capability.ConType = TWON_DONTCARE16;
    if (!CallSourceManager(&m_AppId, &m_SourceId, DG_CONTROL, DAT_CAPABILITY, MSG_GET, &capability)) return false;
    std::uint16_t type = 0;
    const bool ok = ReadOneValue(capability.hContainer, type, value);
    capability.hContainer.clear();
    return ok;
}

bool CTwain::SetImageCount(std::int16_t count) {
    // The cast through 16 unsigned bits keeps the upper half of the item zero: -1 is sent as
    // 0x0000FFFF, not as 0xFFFFFFFF.
    if (SetCapability(CAP_XFERCOUNT, TWTY_INT16, static_cast<std::uint16_t>(count))) return true;
    // Check status means that the source did not take the value exactly as sent. Its current count
    // is then read and set again as unsigned, so a request for 1 to a source that holds 7 ends
    // with 7.
    if (m_nLastRC != TWRC_CHECKSTATUS) return false;
    std::uint32_t value = 0;
    if (!QueryTransferCount(value)) return false;
    return SetCapability(CAP_XFERCOUNT, TWTY_UINT16, value);
}

// Stops at the first step that fails and undoes nothing: if the count is refused, the source stays
// open.
bool CTwain::BeginAcquire() {
    if (!m_bSourceOpen && !OpenSource()) return false;
    if (!SetImageCount(1)) return false;
    return EnableSource();
}

bool CTwain::HandleTwainMessage(const void* message) {
    if (!m_bSourceEnabled || !m_pDSMEntry) return false;
    TW_EVENT event;
    event.pEvent = message;
    event.TWMessage = MSG_NULL;
    // Called directly so that the usual TWRC_NOTDSEVENT for the host's own messages neither
    // overwrites m_nLastRC nor causes a status query each time.
    const std::uint16_t rc = m_pDSMEntry->Entry(&m_AppId, &m_SourceId, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event);
    if (event.TWMessage == MSG_XFERREADY) {
        // Runs the whole transfer loop before returning, so OnImageReceived is called from inside
        // this message.
        TransferImages();
    } else if (event.TWMessage == MSG_CLOSEDSREQ) {
        if (CanCloseSource()) CloseSource();
        if (activateHost) activateHost();
    }
    // True tells the host that the message belonged to the source and needs no further handling.
    return rc == TWRC_DSEVENT;
}

void CTwain::TransferImages() {
    bool pending = true;
    // The enabled flag is read again each round, so the loop also ends when the host disables the
    // source from OnImageReceived.
    while (pending && m_bSourceEnabled) {
        TW_IMAGEINFO info;
        if (!CallSourceManager(&m_AppId, &m_SourceId, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info)) break;
        switch (ShouldTransfer(info)) {
        case 0:
            pending = TransferNativeImage(info);
            break;
        // Ending a transfer that was never started moves past the image. Count is what remains,
        // and 0 ends the loop.
        case 1: {
            TW_PENDINGXFERS xfers;
            if (!CallSourceManager(&m_AppId, &m_SourceId, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &xfers)) return;
            pending = xfers.Count != 0;
            break;
        }
        // Any answer other than 0 or 1 cancels, not just 2.
        default: {
            TW_PENDINGXFERS xfers;
            CallSourceManager(&m_AppId, &m_SourceId, DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &xfers);
            return;
        }
        }
    }
}

// Returns true while more images wait. The result of the transfer call is not used, since a
// finished transfer answers TWRC_XFERDONE, which counts as false there.
bool CTwain::TransferNativeImage(const TW_IMAGEINFO& info) {
    TW_NATIVEIMAGE handle;
    CallSourceManager(&m_AppId, &m_SourceId, DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &handle);
    if (m_nLastRC == TWRC_FAILURE) {
        TW_PENDINGXFERS xfers;
        CallSourceManager(&m_AppId, &m_SourceId, DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &xfers);
        return false;
    }
    if (m_nLastRC == TWRC_XFERDONE) {
        OnImageReceived(handle.hDib, info);
        handle.hDib = {};  // freed: the host copied what it keeps
    }
    // Reached for every code but failure, so a transfer that ended without an image is also
    // acknowledged before the next one.
    TW_PENDINGXFERS xfers;
    return CallSourceManager(&m_AppId, &m_SourceId, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &xfers) && xfers.Count != 0;
}

}  // namespace platform::scan
