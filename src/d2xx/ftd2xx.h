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

// The bridge EEPROM records used by serial numbering. Their fields are laid out where that feature is
// built; the entry points only pass them through.
typedef struct ft_program_data FT_PROGRAM_DATA;
typedef FT_PROGRAM_DATA* PFT_PROGRAM_DATA;

}  // extern "C"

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
