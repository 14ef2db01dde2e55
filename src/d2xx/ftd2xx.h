// Types, records and constants of the USB bridge driver interface, as this program uses them.
//
// The layout follows the driver's published interface for 64-bit Linux: status words and counts are
// 32 bits wide, handles are pointers. The vendor's own libftd2xx.so can therefore be dropped in beside
// the program in place of our bench or libftdi1 implementations.
//
// VANTREL_D2XX_FUNCTIONS lists every driver function the program calls, once, with its return type,
// parameter list and argument names. The binding, the bench's exported entry points and the libftdi1
// bridge are all generated from this list, so a signature cannot drift between them.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

typedef uint32_t FT_STATUS;
typedef uint32_t DWORD;
typedef uint16_t WORD;
typedef uint8_t UCHAR;
typedef uint16_t USHORT;
typedef void* FT_HANDLE;
typedef uint32_t FT_DEVICE;

// Status words. The program treats anything but FT_OK as failure; the other values only make the
// implementations' answers readable.
enum : FT_STATUS {
    FT_OK = 0,
    FT_INVALID_HANDLE = 1,
    FT_DEVICE_NOT_FOUND = 2,
    FT_DEVICE_NOT_OPENED = 3,
    FT_IO_ERROR = 4,
    FT_INSUFFICIENT_RESOURCES = 5,
    FT_INVALID_PARAMETER = 6,
    FT_INVALID_BAUD_RATE = 7,
    FT_EEPROM_READ_FAILED = 11,
    FT_EEPROM_WRITE_FAILED = 12,
    FT_NOT_SUPPORTED = 17,
    FT_OTHER_ERROR = 18,
};

// What a wrapper returns when the library is not loaded.
constexpr FT_STATUS FT_NOT_LOADED = 0xFFFFFFFFu;

// FT_OpenEx flags.
constexpr DWORD FT_OPEN_BY_SERIAL_NUMBER = 1;
constexpr DWORD FT_OPEN_BY_DESCRIPTION = 2;

// FT_SetBitMode modes.
constexpr UCHAR FT_BITMODE_RESET = 0x00;
constexpr UCHAR FT_BITMODE_SYNC_BITBANG = 0x04;

// FT_Purge mask bits.
constexpr DWORD FT_PURGE_RX = 1;
constexpr DWORD FT_PURGE_TX = 2;

// FT_SetFlowControl.
constexpr USHORT FT_FLOW_RTS_CTS = 0x0100;

// Device types reported in FT_DEVICE_LIST_INFO_NODE::Type.
enum : FT_DEVICE {
    FT_DEVICE_BM = 0,
    FT_DEVICE_AM = 1,
    FT_DEVICE_232R = 5,
    FT_DEVICE_X_SERIES = 9,
};

// FT_DEVICE_LIST_INFO_NODE::Flags bits.
constexpr DWORD FT_FLAGS_OPENED = 1;

typedef struct _ft_device_list_info_node {
    DWORD Flags;
    DWORD Type;
    DWORD ID;  // vendor id in the upper 16 bits, product id in the lower 16
    DWORD LocId;
    char SerialNumber[16];
    char Description[64];
    FT_HANDLE ftHandle;
} FT_DEVICE_LIST_INFO_NODE;

// The bridge EEPROM records used by serial numbering.
//
// FT_PROGRAM_DATA, written with FT_EE_Program: one record for every chip generation, grown by a block of
// fields per generation (Version names the newest block the caller filled). The FT245R reads the header,
// the first block and its own block (the fields ending in R, Cbus0..Cbus4, RIsD2XX).
typedef struct ft_program_data {
    DWORD Signature1;  // 0x00000000
    DWORD Signature2;  // 0xFFFFFFFF
    DWORD Version;     // newest block filled in
    WORD VendorId;
    WORD ProductId;
    char* Manufacturer;
    char* ManufacturerId;
    char* Description;
    char* SerialNumber;
    WORD MaxPower;  // mA
    WORD PnP;
    WORD SelfPowered;
    WORD RemoteWakeup;
    // Rev4 chips
    UCHAR Rev4;
    UCHAR IsoIn;
    UCHAR IsoOut;
    UCHAR PullDownEnable;
    UCHAR SerNumEnable;
    UCHAR USBVersionEnable;
    WORD USBVersion;  // BCD
    // Rev5 (dual) chips
    UCHAR Rev5;
    UCHAR IsoInA;
    UCHAR IsoInB;
    UCHAR IsoOutA;
    UCHAR IsoOutB;
    UCHAR PullDownEnable5;
    UCHAR SerNumEnable5;
    UCHAR USBVersionEnable5;
    WORD USBVersion5;  // BCD
    UCHAR AIsHighCurrent;
    UCHAR BIsHighCurrent;
    UCHAR IFAIsFifo;
    UCHAR IFAIsFifoTar;
    UCHAR IFAIsFastSer;
    UCHAR AIsVCP;
    UCHAR IFBIsFifo;
    UCHAR IFBIsFifoTar;
    UCHAR IFBIsFastSer;
    UCHAR BIsVCP;
    // R chips (FT232R, FT245R)
    UCHAR UseExtOsc;
    UCHAR HighDriveIOs;
    UCHAR EndpointSize;
    UCHAR PullDownEnableR;
    UCHAR SerNumEnableR;
    UCHAR InvertTXD;
    UCHAR InvertRXD;
    UCHAR InvertRTS;
    UCHAR InvertCTS;
    UCHAR InvertDTR;
    UCHAR InvertDSR;
    UCHAR InvertDCD;
    UCHAR InvertRI;
    UCHAR Cbus0;
    UCHAR Cbus1;
    UCHAR Cbus2;
    UCHAR Cbus3;
    UCHAR Cbus4;
    UCHAR RIsD2XX;
    // Rev7 (dual high-speed) chips
    UCHAR PullDownEnable7;
    UCHAR SerNumEnable7;
    UCHAR ALSlowSlew;
    UCHAR ALSchmittInput;
    UCHAR ALDriveCurrent;
    UCHAR AHSlowSlew;
    UCHAR AHSchmittInput;
    UCHAR AHDriveCurrent;
    UCHAR BLSlowSlew;
    UCHAR BLSchmittInput;
    UCHAR BLDriveCurrent;
    UCHAR BHSlowSlew;
    UCHAR BHSchmittInput;
    UCHAR BHDriveCurrent;
    UCHAR IFAIsFifo7;
    UCHAR IFAIsFifoTar7;
    UCHAR IFAIsFastSer7;
    UCHAR AIsVCP7;
    UCHAR IFBIsFifo7;
    UCHAR IFBIsFifoTar7;
    UCHAR IFBIsFastSer7;
    UCHAR BIsVCP7;
    UCHAR PowerSaveEnable;
    // Rev8 (quad high-speed) chips
    UCHAR PullDownEnable8;
    UCHAR SerNumEnable8;
    UCHAR ASlowSlew;
    UCHAR ASchmittInput;
    UCHAR ADriveCurrent;
    UCHAR BSlowSlew;
    UCHAR BSchmittInput;
    UCHAR BDriveCurrent;
    UCHAR CSlowSlew;
    UCHAR CSchmittInput;
    UCHAR CDriveCurrent;
    UCHAR DSlowSlew;
    UCHAR DSchmittInput;
    UCHAR DDriveCurrent;
    UCHAR ARIIsTXDEN;
    UCHAR BRIIsTXDEN;
    UCHAR CRIIsTXDEN;
    UCHAR DRIIsTXDEN;
    UCHAR AIsVCP8;
    UCHAR BIsVCP8;
    UCHAR CIsVCP8;
    UCHAR DIsVCP8;
    // Rev9 (single high-speed) chips
    UCHAR PullDownEnableH;
    UCHAR SerNumEnableH;
    UCHAR ACSlowSlewH;
    UCHAR ACSchmittInputH;
    UCHAR ACDriveCurrentH;
    UCHAR ADSlowSlewH;
    UCHAR ADSchmittInputH;
    UCHAR ADDriveCurrentH;
    UCHAR Cbus0H;
    UCHAR Cbus1H;
    UCHAR Cbus2H;
    UCHAR Cbus3H;
    UCHAR Cbus4H;
    UCHAR Cbus5H;
    UCHAR Cbus6H;
    UCHAR Cbus7H;
    UCHAR Cbus8H;
    UCHAR Cbus9H;
    UCHAR IsFifoH;
    UCHAR IsFifoTarH;
    UCHAR IsFastSerH;
    UCHAR IsFT1248H;
    UCHAR FT1248CpolH;
    UCHAR FT1248LsbH;
    UCHAR FT1248FlowControlH;
    UCHAR IsVCPH;
    UCHAR PowerSaveEnableH;
} FT_PROGRAM_DATA, *PFT_PROGRAM_DATA;

// The header every record of FT_EEPROM_Program starts with.
typedef struct ft_eeprom_header {
    FT_DEVICE deviceType;  // the chip generation the record is for (FT_DEVICE_X_SERIES)
    WORD VendorId;
    WORD ProductId;
    UCHAR SerNumEnable;
    WORD MaxPower;  // mA
    UCHAR SelfPowered;
    UCHAR RemoteWakeup;
    UCHAR PullDownEnable;
} FT_EEPROM_HEADER, *PFT_EEPROM_HEADER;

// The X-series record of FT_EEPROM_Program (passed with its size, 56); the strings go as arguments.
typedef struct ft_eeprom_x_series {
    FT_EEPROM_HEADER common;
    UCHAR ACSlowSlew;
    UCHAR ACSchmittInput;
    UCHAR ACDriveCurrent;  // mA: 4, 8, 12 or 16
    UCHAR ADSlowSlew;
    UCHAR ADSchmittInput;
    UCHAR ADDriveCurrent;  // mA
    UCHAR Cbus0;
    UCHAR Cbus1;
    UCHAR Cbus2;
    UCHAR Cbus3;
    UCHAR Cbus4;
    UCHAR Cbus5;
    UCHAR Cbus6;
    UCHAR InvertTXD;
    UCHAR InvertRXD;
    UCHAR InvertRTS;
    UCHAR InvertCTS;
    UCHAR InvertDTR;
    UCHAR InvertDSR;
    UCHAR InvertDCD;
    UCHAR InvertRI;
    UCHAR BCDEnable;
    UCHAR BCDForceCbusPWREN;
    UCHAR BCDDisableSleep;
    WORD I2CSlaveAddress;
    DWORD I2CDeviceId;
    UCHAR I2CDisableSchmitt;
    UCHAR FT1248Cpol;
    UCHAR FT1248Lsb;
    UCHAR FT1248FlowControl;
    UCHAR RS485EchoSuppress;
    UCHAR PowerSaveEnable;
    UCHAR DriverType;
} FT_EEPROM_X_SERIES, *PFT_EEPROM_X_SERIES;

// Cbus function codes of the X series used here.
constexpr UCHAR FT_X_SERIES_CBUS_DRIVE_1 = 0x07;   // pin driven high
constexpr UCHAR FT_X_SERIES_CBUS_VBUS_SENSE = 0x11;  // VBUS sense input

}  // extern "C"

// The records cross the driver interface as raw memory: their sizes and offsets are those of the 64-bit
// interface, whatever the compiler would otherwise choose.

static_assert(sizeof(void*) == 8, "the driver records are laid out for the 64-bit interface");
static_assert(sizeof(FT_PROGRAM_DATA) == 176);
static_assert(offsetof(FT_PROGRAM_DATA, Version) == 8);
static_assert(offsetof(FT_PROGRAM_DATA, VendorId) == 12);
static_assert(offsetof(FT_PROGRAM_DATA, ProductId) == 14);
static_assert(offsetof(FT_PROGRAM_DATA, Manufacturer) == 16);
static_assert(offsetof(FT_PROGRAM_DATA, SerialNumber) == 40);
static_assert(offsetof(FT_PROGRAM_DATA, MaxPower) == 48);
static_assert(offsetof(FT_PROGRAM_DATA, RemoteWakeup) == 54);
static_assert(offsetof(FT_PROGRAM_DATA, Rev4) == 56);
static_assert(offsetof(FT_PROGRAM_DATA, SerNumEnable) == 60);
static_assert(offsetof(FT_PROGRAM_DATA, USBVersion) == 62);
static_assert(offsetof(FT_PROGRAM_DATA, Rev5) == 64);
static_assert(offsetof(FT_PROGRAM_DATA, USBVersion5) == 72);
static_assert(offsetof(FT_PROGRAM_DATA, UseExtOsc) == 84);
static_assert(offsetof(FT_PROGRAM_DATA, SerNumEnableR) == 88);
static_assert(offsetof(FT_PROGRAM_DATA, Cbus0) == 97);
static_assert(offsetof(FT_PROGRAM_DATA, RIsD2XX) == 102);
static_assert(offsetof(FT_PROGRAM_DATA, PullDownEnable7) == 103);
static_assert(offsetof(FT_PROGRAM_DATA, PullDownEnable8) == 126);
static_assert(offsetof(FT_PROGRAM_DATA, PullDownEnableH) == 148);
static_assert(offsetof(FT_PROGRAM_DATA, PowerSaveEnableH) == 174);
static_assert(sizeof(FT_EEPROM_HEADER) == 16);
static_assert(offsetof(FT_EEPROM_HEADER, VendorId) == 4);
static_assert(offsetof(FT_EEPROM_HEADER, ProductId) == 6);
static_assert(offsetof(FT_EEPROM_HEADER, SerNumEnable) == 8);
static_assert(offsetof(FT_EEPROM_HEADER, MaxPower) == 10);
static_assert(offsetof(FT_EEPROM_HEADER, SelfPowered) == 12);
static_assert(offsetof(FT_EEPROM_HEADER, PullDownEnable) == 14);
static_assert(sizeof(FT_EEPROM_X_SERIES) == 56);
static_assert(offsetof(FT_EEPROM_X_SERIES, ACSlowSlew) == 16);
static_assert(offsetof(FT_EEPROM_X_SERIES, ACDriveCurrent) == 18);
static_assert(offsetof(FT_EEPROM_X_SERIES, ADDriveCurrent) == 21);
static_assert(offsetof(FT_EEPROM_X_SERIES, Cbus0) == 22);
static_assert(offsetof(FT_EEPROM_X_SERIES, Cbus5) == 27);
static_assert(offsetof(FT_EEPROM_X_SERIES, InvertTXD) == 29);
static_assert(offsetof(FT_EEPROM_X_SERIES, BCDEnable) == 37);
static_assert(offsetof(FT_EEPROM_X_SERIES, I2CSlaveAddress) == 40);
static_assert(offsetof(FT_EEPROM_X_SERIES, I2CDeviceId) == 44);
static_assert(offsetof(FT_EEPROM_X_SERIES, I2CDisableSchmitt) == 48);
static_assert(offsetof(FT_EEPROM_X_SERIES, DriverType) == 54);

// X(name, parameter list, argument list). Every function returns FT_STATUS.
#define VANTREL_D2XX_FUNCTIONS(X)                                                                         \
    X(FT_CreateDeviceInfoList, (DWORD * lpdwNumDevs), (lpdwNumDevs))                                      \
    X(FT_GetDeviceInfoList, (FT_DEVICE_LIST_INFO_NODE * pDest, DWORD * lpdwNumDevs), (pDest, lpdwNumDevs)) \
    X(FT_GetDeviceInfo,                                                                                   \
      (FT_HANDLE ftHandle, FT_DEVICE * lpftDevice, DWORD * lpdwID, char* SerialNumber, char* Description, \
       void* Dummy),                                                                                      \
      (ftHandle, lpftDevice, lpdwID, SerialNumber, Description, Dummy))                                   \
    X(FT_OpenEx, (void* pArg1, DWORD Flags, FT_HANDLE* pHandle), (pArg1, Flags, pHandle))                 \
    X(FT_Close, (FT_HANDLE ftHandle), (ftHandle))                                                         \
    X(FT_ResetDevice, (FT_HANDLE ftHandle), (ftHandle))                                                   \
    X(FT_SetBitMode, (FT_HANDLE ftHandle, UCHAR ucMask, UCHAR ucEnable), (ftHandle, ucMask, ucEnable))    \
    X(FT_SetUSBParameters, (FT_HANDLE ftHandle, DWORD ulInTransferSize, DWORD ulOutTransferSize),         \
      (ftHandle, ulInTransferSize, ulOutTransferSize))                                                    \
    X(FT_SetChars,                                                                                        \
      (FT_HANDLE ftHandle, UCHAR EventChar, UCHAR EventCharEnabled, UCHAR ErrorChar,                      \
       UCHAR ErrorCharEnabled),                                                                           \
      (ftHandle, EventChar, EventCharEnabled, ErrorChar, ErrorCharEnabled))                               \
    X(FT_SetTimeouts, (FT_HANDLE ftHandle, DWORD ReadTimeout, DWORD WriteTimeout),                        \
      (ftHandle, ReadTimeout, WriteTimeout))                                                              \
    X(FT_SetLatencyTimer, (FT_HANDLE ftHandle, UCHAR ucLatency), (ftHandle, ucLatency))                   \
    X(FT_SetFlowControl, (FT_HANDLE ftHandle, USHORT FlowControl, UCHAR XonChar, UCHAR XoffChar),         \
      (ftHandle, FlowControl, XonChar, XoffChar))                                                         \
    X(FT_GetStatus, (FT_HANDLE ftHandle, DWORD * dwRxBytes, DWORD * dwTxBytes, DWORD * dwEventDWord),     \
      (ftHandle, dwRxBytes, dwTxBytes, dwEventDWord))                                                     \
    X(FT_Purge, (FT_HANDLE ftHandle, DWORD Mask), (ftHandle, Mask))                                       \
    X(FT_CyclePort, (FT_HANDLE ftHandle), (ftHandle))                                                     \
    X(FT_SetBaudRate, (FT_HANDLE ftHandle, DWORD BaudRate), (ftHandle, BaudRate))                         \
    X(FT_Write, (FT_HANDLE ftHandle, void* lpBuffer, DWORD dwBytesToWrite, DWORD* lpdwBytesWritten),      \
      (ftHandle, lpBuffer, dwBytesToWrite, lpdwBytesWritten))                                             \
    X(FT_Read, (FT_HANDLE ftHandle, void* lpBuffer, DWORD dwBytesToRead, DWORD* lpdwBytesReturned),       \
      (ftHandle, lpBuffer, dwBytesToRead, lpdwBytesReturned))                                             \
    X(FT_EEPROM_Program,                                                                                  \
      (FT_HANDLE ftHandle, void* eepromData, DWORD eepromDataSize, char* Manufacturer,                    \
       char* ManufacturerId, char* Description, char* SerialNumber),                                      \
      (ftHandle, eepromData, eepromDataSize, Manufacturer, ManufacturerId, Description, SerialNumber))    \
    X(FT_EE_Program, (FT_HANDLE ftHandle, PFT_PROGRAM_DATA pData), (ftHandle, pData))                     \
    X(FT_EE_UAWrite, (FT_HANDLE ftHandle, UCHAR * pucData, DWORD dwDataLen), (ftHandle, pucData, dwDataLen)) \
    X(FT_EE_UARead, (FT_HANDLE ftHandle, UCHAR * pucData, DWORD dwDataLen, DWORD * lpdwBytesRead),        \
      (ftHandle, pucData, dwDataLen, lpdwBytesRead))

// Driver functions the hardware driver library exports beyond those the program calls, for tools and
// tests, in the same form:
//   FT_EE_UASize: the size of the EEPROM user area in bytes, the most FT_EE_UARead returns and
//   FT_EE_UAWrite takes.
#define VANTREL_D2XX_EXTRA_FUNCTIONS(X) \
    X(FT_EE_UASize, (FT_HANDLE ftHandle, DWORD * lpdwSize), (ftHandle, lpdwSize))
