/* A stand-in for NVIDIA's management library, built for the tests: one
 * device with fixed figures and two processes' samples, exported under the
 * library's function names with the signatures its reference gives. */

#include <string.h>

typedef struct {
  unsigned int gpu;
  unsigned int memory;
} Utilization;
typedef struct {
  unsigned long long total, free, used;
} Memory;
typedef struct {
  unsigned int pid;
  unsigned long long timeStamp;
  unsigned int smUtil, memUtil, encUtil, decUtil;
} Sample;

static int started;
static char device;

int nvmlInit_v2(void) {
  started = 1;
  return 0;
}
int nvmlShutdown(void) {
  started = 0;
  return 0;
}
const char* nvmlErrorString(int status) { return status == 0 ? "Success" : "Unknown Error"; }
int nvmlDeviceGetCount_v2(unsigned int* count) {
  if (!started) return 1;
  *count = 1;
  return 0;
}
int nvmlDeviceGetHandleByIndex_v2(unsigned int index, void** handle) {
  if (index != 0) return 2;
  *handle = &device;
  return 0;
}
int nvmlDeviceGetName(void* handle, char* name, unsigned int length) {
  (void)handle;
  const char* text = "NVIDIA GeForce RTX 4060";
  if (length <= strlen(text)) return 7;
  strcpy(name, text);
  return 0;
}
int nvmlDeviceGetUtilizationRates(void* handle, Utilization* utilization) {
  (void)handle;
  utilization->gpu = 42;
  utilization->memory = 10;
  return 0;
}
int nvmlDeviceGetMemoryInfo(void* handle, Memory* memory) {
  (void)handle;
  memory->total = 8ull << 30;
  memory->used = 1ull << 30;
  memory->free = memory->total - memory->used;
  return 0;
}
/* Every call has fresh samples, one period after the newest one asked about:
 * process 1500 at 30 and 50 percent, process 1600 at 10. */
int nvmlDeviceGetProcessUtilization(void* handle, Sample* samples, unsigned int* count,
                                    unsigned long long lastSeen) {
  const Sample fresh[] = {
      {1500, lastSeen + 1, 30, 0, 0, 0}, {1500, lastSeen + 2, 50, 0, 0, 0}, {1600, lastSeen + 2, 10, 0, 0, 0}};
  unsigned int i;
  (void)handle;
  if (!samples || *count < 3) {
    *count = 3;
    return 7;
  }
  for (i = 0; i < 3; ++i) samples[i] = fresh[i];
  *count = 3;
  return 0;
}
