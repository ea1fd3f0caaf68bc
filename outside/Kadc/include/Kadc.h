#pragma once
/* KADC, the device-access library of the acquisition devices.
 *
 * Every call takes the device's type code T and device number N first and
 * returns a 32-bit status, 0 = success. KOpen(T, N) returning 0 means the
 * device is present and open; every other call except KOpen needs the device
 * open and answers KADC_ERR_NOT_OPEN otherwise. KClose ends the open.
 * Outputs go through pointers and are left untouched on failure. Rates are in
 * Hz, gains and attenuations are factors, channels count from 0.
 *
 * This library is loaded by name (dlopen/dlsym); the components keep their
 * own function-pointer table (KadcClient.h). Every entry point is safe to call
 * from any thread (calls are serialised inside the library). */
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define KADC_EXPORT __attribute__((visibility("default")))

/* Device type codes (the data server reports the same codes). */
#define KADC_TYPE_D21 10
#define KADC_TYPE_D10 12
#define KADC_TYPE_M50 14
#define KADC_TYPE_MXX_U2 15
#define KADC_TYPE_D22 16
#define KADC_TYPE_D23 17
#define KADC_TYPE_M60 19
#define KADC_MAX_TYPES 20

/* Status codes. */
#define KADC_OK 0
#define KADC_ERR_NO_DEVICE 1     /* no device of that type and number */
#define KADC_ERR_NOT_OPEN 2      /* the call needs KOpen first */
#define KADC_ERR_ARGUMENT 3      /* null pointer, bad channel, bad size or mode */
#define KADC_ERR_UNPLUGGED 4     /* the device went away */
#define KADC_ERR_NO_REPLY 5      /* KReceiveCommand: no reply waiting */
#define KADC_ERR_NOT_SUPPORTED 6 /* the device has no such function */
#define KADC_ERR_BUSY 7          /* exclusive channel already held */
#define KADC_ERR_FAULT 8         /* device fault */
#define KADC_END_OF_LIST 512     /* list iteration past the last entry */

/* List iteration modes of KGetListFreqADC/KGetListFreqDAC/KGetListInputGainAdc. */
#define KADC_LIST_FIRST 0
#define KADC_LIST_NEXT 1

#define KADC_NAME_SIZE 16    /* KGetNameDevice: the name, not necessarily zero-ended */
#define KADC_PACKET_SIZE 512 /* KSendCommand/KReceiveCommand packets */
#define KADC_INFO_SIZE 1024  /* KGetInfo writes exactly this many bytes */
#define KADC_INFO_GPS_BYTE 915 /* bit 7 of this byte: GPS synchronised */

KADC_EXPORT int32_t KOpen(int32_t type, int32_t number);
KADC_EXPORT int32_t KClose(int32_t type, int32_t number);

/* Writes min(size, 16) bytes of the name (zero-padded when shorter than 16). */
KADC_EXPORT int32_t KGetNameDevice(int32_t type, int32_t number, char* buffer, int32_t size);
KADC_EXPORT int32_t KGetSerialNumberDSP(int32_t type, int32_t number, int32_t* serial);
KADC_EXPORT int32_t KGetRevisionDSP(int32_t type, int32_t number, int32_t* revision);

KADC_EXPORT int32_t KGetEnableADC(int32_t type, int32_t number, int32_t* enabled);
KADC_EXPORT int32_t KGetEnableDAC(int32_t type, int32_t number, int32_t* enabled);
KADC_EXPORT int32_t KGetQuantityChannelADC(int32_t type, int32_t number, int32_t* count);
KADC_EXPORT int32_t KGetQuantityChannelDAC(int32_t type, int32_t number, int32_t* count);
KADC_EXPORT int32_t KGetBitsADC(int32_t type, int32_t number, int32_t* bits);
KADC_EXPORT int32_t KGetBitsDAC(int32_t type, int32_t number, int32_t* bits);

/* mode KADC_LIST_FIRST restarts, KADC_LIST_NEXT moves on; KADC_END_OF_LIST past the end. */
KADC_EXPORT int32_t KGetListFreqADC(int32_t type, int32_t number, int32_t mode, double* value);
KADC_EXPORT int32_t KGetListFreqDAC(int32_t type, int32_t number, int32_t mode, double* value);
KADC_EXPORT int32_t KGetListInputGainAdc(int32_t type, int32_t number, int32_t mode, double* value);

KADC_EXPORT int32_t KGetFreqADC(int32_t type, int32_t number, double* rate);
KADC_EXPORT int32_t KGetFreqDAC(int32_t type, int32_t number, double* rate);
/* The device decides what it takes; *taken receives it. */
KADC_EXPORT int32_t KSetFreqADC(int32_t type, int32_t number, double rate, double* taken);
KADC_EXPORT int32_t KSetFreqDAC(int32_t type, int32_t number, double rate, double* taken);

KADC_EXPORT int32_t KGetInputGainAdc(int32_t type, int32_t number, int32_t channel, double* gain);
KADC_EXPORT int32_t KSetInputGainAdc(int32_t type, int32_t number, int32_t channel, double gain, double* taken);
KADC_EXPORT int32_t KGetInputADC(int32_t type, int32_t number, int32_t channel, int32_t* enabled);

KADC_EXPORT int32_t KGetAttenDAC(int32_t type, int32_t number, int32_t channel, double* atten);
KADC_EXPORT int32_t KSetAttenDAC(int32_t type, int32_t number, int32_t channel, double atten, double* taken);
KADC_EXPORT int32_t KFindSoftAtten(int32_t type, int32_t number, int32_t* present);
KADC_EXPORT int32_t KFindHCPADC(int32_t type, int32_t number, int32_t* present);

KADC_EXPORT int32_t KGetCalibrDataADC(int32_t type, int32_t number, int32_t channel, double* factor, double* offset);
KADC_EXPORT int32_t KGetCalibrDataDAC(int32_t type, int32_t number, int32_t channel, double* factor, double* offset);
KADC_EXPORT int32_t KSetCalibrDataADC(int32_t type, int32_t number, int32_t channel, double factor, double offset);
KADC_EXPORT int32_t KSetCalibrDataDAC(int32_t type, int32_t number, int32_t channel, double factor, double offset);
KADC_EXPORT int32_t KSaveCalibrData(int32_t type, int32_t number);
KADC_EXPORT int32_t KSetDefaultCalibrData(int32_t type, int32_t number);

/* 512-byte packets; *size must hold 512 on entry (and holds 512 after a reply). */
KADC_EXPORT int32_t KSendCommand(int32_t type, int32_t number, void* packet, int32_t* size);
KADC_EXPORT int32_t KReceiveCommand(int32_t type, int32_t number, void* packet, int32_t* size);
KADC_EXPORT int32_t KExclusive1Open(int32_t type, int32_t number);
KADC_EXPORT int32_t KExclusive1Close(int32_t type, int32_t number);

/* *count in: bytes offered (write) or room (read); out: bytes moved (0 on
 * every failure, so a caller's retry loop never takes a failed call as done). */
KADC_EXPORT int32_t KWriteUART(int32_t type, int32_t number, char* buffer, int32_t* count);
KADC_EXPORT int32_t KReadFromUART(int32_t type, int32_t number, char* buffer, int32_t* count);
KADC_EXPORT int32_t KSwitchUART(int32_t type, int32_t number, int32_t on, int32_t flags);
KADC_EXPORT int32_t KResetAM(int32_t type, int32_t number);

/* Four voltages and the temperature. */
KADC_EXPORT int32_t KReadUT(int32_t type, int32_t number, float* u1, float* u2, float* u3, float* u4, float* temperature);
/* Writes KADC_INFO_SIZE bytes of the device information record. */
KADC_EXPORT int32_t KGetInfo(int32_t type, int32_t number, void* buffer);
KADC_EXPORT int32_t KSetRegistratorMode(int32_t type, int32_t number);

#ifdef __cplusplus
}
#endif
