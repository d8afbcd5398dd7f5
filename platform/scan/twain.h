// Scanner access with the calling rules of the TWAIN standard: a source manager entry (origin, destination,
// group, data type, message, data), the states library loaded -> manager open -> source open -> source
// enabled, the event routing of an enabled source and the native transfer loop. The manager is whatever
// the host's loader gives (our SANE back end or a scripted one in tests); all of it runs on the host's
// user-interface thread.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>


namespace platform::scan {

// Constants of the standard.
inline constexpr std::uint32_t DG_CONTROL = 0x1;
inline constexpr std::uint32_t DG_IMAGE = 0x2;
inline constexpr std::uint16_t DAT_NULL = 0x0;
inline constexpr std::uint16_t DAT_CAPABILITY = 0x1;
inline constexpr std::uint16_t DAT_EVENT = 0x2;
inline constexpr std::uint16_t DAT_IDENTITY = 0x3;
inline constexpr std::uint16_t DAT_PARENT = 0x4;
inline constexpr std::uint16_t DAT_PENDINGXFERS = 0x5;
inline constexpr std::uint16_t DAT_STATUS = 0x8;
inline constexpr std::uint16_t DAT_USERINTERFACE = 0x9;
inline constexpr std::uint16_t DAT_IMAGEINFO = 0x0101;
inline constexpr std::uint16_t DAT_IMAGENATIVEXFER = 0x0104;
inline constexpr std::uint16_t MSG_NULL = 0x0;
inline constexpr std::uint16_t MSG_GET = 0x1;
inline constexpr std::uint16_t MSG_GETDEFAULT = 0x3;
inline constexpr std::uint16_t MSG_SET = 0x6;
inline constexpr std::uint16_t MSG_RESET = 0x7;
inline constexpr std::uint16_t MSG_XFERREADY = 0x101;
inline constexpr std::uint16_t MSG_CLOSEDSREQ = 0x102;
inline constexpr std::uint16_t MSG_OPENDSM = 0x301;
inline constexpr std::uint16_t MSG_CLOSEDSM = 0x302;
inline constexpr std::uint16_t MSG_OPENDS = 0x401;
inline constexpr std::uint16_t MSG_CLOSEDS = 0x402;
inline constexpr std::uint16_t MSG_USERSELECT = 0x403;
inline constexpr std::uint16_t MSG_DISABLEDS = 0x501;
inline constexpr std::uint16_t MSG_ENABLEDS = 0x502;
inline constexpr std::uint16_t MSG_PROCESSEVENT = 0x601;
inline constexpr std::uint16_t MSG_ENDXFER = 0x701;
inline constexpr std::uint16_t TWRC_SUCCESS = 0;
inline constexpr std::uint16_t TWRC_FAILURE = 1;
inline constexpr std::uint16_t TWRC_CHECKSTATUS = 2;
inline constexpr std::uint16_t TWRC_CANCEL = 3;
inline constexpr std::uint16_t TWRC_DSEVENT = 4;
inline constexpr std::uint16_t TWRC_NOTDSEVENT = 5;
inline constexpr std::uint16_t TWRC_XFERDONE = 6;
inline constexpr std::uint16_t CAP_XFERCOUNT = 0x1;
inline constexpr std::uint16_t TWON_ONEVALUE = 5;
inline constexpr std::uint16_t TWON_DONTCARE16 = 0xFFFF;
inline constexpr std::uint16_t TWTY_INT16 = 1;
inline constexpr std::uint16_t TWTY_UINT16 = 4;
inline constexpr std::uint16_t TWCC_SUCCESS = 0;
inline constexpr std::uint16_t TWCC_BUMMER = 1;
inline constexpr std::uint16_t TWCC_NODS = 3;
inline constexpr std::uint16_t TWCC_OPERATIONERROR = 5;
inline constexpr std::uint16_t TWCC_CAPUNSUPPORTED = 6;
inline constexpr std::uint16_t TWCC_BADPROTOCOL = 9;
inline constexpr std::uint16_t TWCC_SEQERROR = 11;
inline constexpr std::int16_t TWPT_BW = 0;
inline constexpr std::int16_t TWPT_GRAY = 1;
inline constexpr std::int16_t TWPT_RGB = 2;
inline constexpr std::uint16_t TWLG_USA = 13;
inline constexpr std::uint16_t TWCY_USA = 1;

using TW_STR32 = std::array<char, 34>;

struct TW_VERSION {
    std::uint16_t MajorNum = 0;
    std::uint16_t MinorNum = 0;
    std::uint16_t Language = 0;
    std::uint16_t Country = 0;
    TW_STR32 Info{};
};

struct TW_IDENTITY {
    std::uint32_t Id = 0;
    TW_VERSION Version;
    std::uint16_t ProtocolMajor = 0;
    std::uint16_t ProtocolMinor = 0;
    std::uint32_t SupportedGroups = 0;
    TW_STR32 Manufacturer{};
    TW_STR32 ProductFamily{};
    TW_STR32 ProductName{};
};

struct TW_STATUS {
    std::uint16_t ConditionCode = 0;
    std::uint16_t Reserved = 0;
};

struct TW_USERINTERFACE {
    std::uint16_t ShowUI = 0;
    std::uint16_t ModalUI = 0;
    std::uintptr_t hParent = 0;
};

struct TW_IMAGEINFO {
    std::int32_t ImageWidth = 0;
    std::int32_t ImageLength = 0;
    std::int16_t SamplesPerPixel = 0;
    std::int16_t BitsPerPixel = 0;
    std::int16_t PixelType = 0;
};

struct TW_PENDINGXFERS {
    std::uint16_t Count = 0;
    std::uint32_t EOJ = 0;
};

// A capability; the container is a block of bytes (the one-value container: ItemType 16 bits, Item 32 bits,
// little-endian).
struct TW_CAPABILITY {
    std::uint16_t Cap = 0;
    std::uint16_t ConType = 0;
    std::vector<std::uint8_t> hContainer;
};

struct TW_EVENT {
    const void* pEvent = nullptr;  // the host's message
    std::uint16_t TWMessage = MSG_NULL;
};

// The data of a native transfer: the source fills in a device-independent bitmap (platform/image/dib.h);
// it is freed after the host's OnImageReceived, which copies what it keeps.
struct TW_NATIVEIMAGE {
    std::vector<std::uint8_t> hDib;
};

// The source manager's entry point.
class SourceManagerEntry {
public:
    virtual ~SourceManagerEntry() = default;
    virtual std::uint16_t Entry(TW_IDENTITY* origin, TW_IDENTITY* destination, std::uint32_t group, std::uint16_t dataType,
                                std::uint16_t message, void* data) = 0;
};

// Loads the source manager (null when it is missing).
using SourceManagerLoader = std::function<std::unique_ptr<SourceManagerEntry>()>;

// A text field of an identity: cut to 33 characters and NUL-filled.
void SetTwainText(TW_STR32& field, const char* text);

// The one-value container of a 16-bit item type and a 32-bit item.
std::vector<std::uint8_t> MakeOneValue(std::uint16_t itemType, std::uint32_t item);
bool ReadOneValue(const std::vector<std::uint8_t>& container, std::uint16_t& itemType, std::uint32_t& item);

class CTwain {
public:
    explicit CTwain(SourceManagerLoader loader);
    virtual ~CTwain();
    CTwain(const CTwain&) = delete;
    CTwain& operator=(const CTwain&) = delete;

    virtual void FillIdentity();
    virtual bool ChooseSource();
    virtual bool OpenSource(const TW_IDENTITY* source = nullptr);
    // 0 transfer this image, 1 skip it, 2 cancel all pending.
    virtual int ShouldTransfer(const TW_IMAGEINFO& info);
    virtual bool DisableSource();
    virtual bool CanCloseSource();
    // dib: the transferred device-independent bitmap, valid during the call only.
    virtual void OnImageReceived(std::span<const std::uint8_t> dib, const TW_IMAGEINFO& info) = 0;

    // window 0 is no window.
    bool LoadSourceManager(std::uintptr_t window);
    void UnloadSourceManager();
    bool CallSourceManager(TW_IDENTITY* origin, TW_IDENTITY* destination, std::uint32_t group, std::uint16_t dataType,
                           std::uint16_t message, void* data);
    bool CloseSource();
    bool EnableSource();
    bool BeginAcquire();
    bool HandleTwainMessage(const void* message);
    bool SetImageCount(std::int16_t count);
    bool SetCapability(std::uint16_t cap, std::uint16_t itemType, std::uint32_t value);
    bool QueryTransferCount(std::uint32_t& value);
    void TransferImages();
    bool TransferNativeImage(const TW_IMAGEINFO& info);

    bool IsLoaded() const { return m_pDSMEntry != nullptr; }
    bool IsSourceEnabled() const { return m_bSourceEnabled != 0; }
    bool IsSourceOpen() const { return m_bSourceOpen != 0; }

    // Called when a close request was granted and the source closed: the host window becomes active.
    std::function<void()> activateHost;

    std::unique_ptr<SourceManagerEntry> m_pDSMEntry;  // the loaded library's entry point
    TW_IDENTITY m_AppId;
    TW_IDENTITY m_SourceId;
    TW_STATUS m_Status;
    std::uint16_t m_nLastRC = TWRC_SUCCESS;
    std::uintptr_t m_hParent = 0;
    std::int32_t m_bSourceSelected = 0;
    std::int32_t m_bDSMOpen = 0;
    std::int32_t m_bSourceOpen = 0;
    std::int32_t m_bSourceEnabled = 0;

private:
    SourceManagerLoader loader_;
};

}  // namespace platform::scan
