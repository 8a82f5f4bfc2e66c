/* Preloaded under the leak checker: modules stay mapped until the process
   ends, so the driver's allocations keep their symbols in leak reports. */
int dlclose(void* handle)
{
    (void)handle;
    return 0;
}
