/* A stand-in for the Lumenera library, loaded by the camera-library loader's
   tests from a folder of their own: every entry point exists and reports no
   camera or failure. */
#include <stdint.h>

int32_t LucamNumCameras(void) { return 0; }
int32_t LucamEnumCameras(void* versions, uint32_t count) { (void)versions; (void)count; return 0; }
void* LucamCameraOpen(uint32_t index) { (void)index; return 0; }
int32_t LucamGetCameraId(void* c, uint32_t* id) { (void)c; (void)id; return 0; }
int32_t LucamCameraReset(void* c) { (void)c; return 0; }
int32_t LucamGetFormat(void* c, void* f, float* r) { (void)c; (void)f; (void)r; return 0; }
int32_t LucamSetFormat(void* c, void* f, float r) { (void)c; (void)f; (void)r; return 0; }
int32_t LucamSetProperty(void* c, uint32_t p, float v, int32_t f) { (void)c; (void)p; (void)v; (void)f; return 0; }
int32_t LucamLedSet(void* c, uint32_t s) { (void)c; (void)s; return 0; }
int32_t LucamEnableFastFrames(void* c, void* s) { (void)c; (void)s; return 0; }
int32_t LucamTakeFastFrame(void* c, uint8_t* p) { (void)c; (void)p; return 0; }
int32_t LucamTakeVideo(void* c, int32_t n, uint8_t* p) { (void)c; (void)n; (void)p; return 0; }
int32_t LucamStreamVideoControl(void* c, uint32_t k, void* w) { (void)c; (void)k; (void)w; return 0; }
int32_t LucamDisableFastFrames(void* c) { (void)c; return 0; }
int32_t LucamCameraClose(void* c) { (void)c; return 0; }
uint32_t LucamGetLastError(void) { return 18; }
int32_t LucamQueryVersion(void* c, void* v) { (void)c; (void)v; return 0; }
