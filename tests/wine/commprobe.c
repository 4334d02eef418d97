/* How wine answers the calls through which QSerialPort's Windows backend
 * learns that bytes arrived: WaitCommEvent(EV_RXCHAR) on an overlapped handle
 * tied to an I/O completion port, then the packets that reach that port.
 * On Windows the wait returns ERROR_IO_PENDING and its completion comes as a
 * packet. Usage: commprobe PORT null|event (the OVERLAPPED's hEvent). */
#include <windows.h>
#include <stdio.h>
#include <string.h>
int main(int argc, char** argv)
{
    const char* port = argc > 1 ? argv[1] : "\\\\.\\COM5";
    int with_event = argc > 2 && strcmp(argv[2], "event") == 0;
    HANDLE h = CreateFileA(port, GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, NULL);
    if (h == INVALID_HANDLE_VALUE) { printf("open failed %lu\n", GetLastError()); return 1; }
    HANDLE iocp = CreateIoCompletionPort(h, NULL, 7, 0);
    printf("iocp %p\n", iocp);
    SetCommMask(h, EV_RXCHAR);
    OVERLAPPED ov; memset(&ov, 0, sizeof ov);
    if (with_event) ov.hEvent = CreateEventA(NULL, TRUE, FALSE, NULL);
    DWORD mask = 0;
    DWORD t0 = GetTickCount();
    BOOL ok = WaitCommEvent(h, &mask, &ov);
    printf("WaitCommEvent ok=%d err=%lu mask=%#lx after %lu ms\n", ok, ok ? 0 : GetLastError(), mask, GetTickCount() - t0);
    /* a write, so that a module on the other side answers */
    OVERLAPPED wov; memset(&wov, 0, sizeof wov);
    DWORD n = 0;
    BOOL w = WriteFile(h, "Q", 1, &n, &wov);
    printf("WriteFile ok=%d err=%lu\n", w, w ? 0 : GetLastError());
    for (int i = 0; i < 3; ++i) {
        DWORD bytes = 0; ULONG_PTR key = 0; LPOVERLAPPED got = NULL;
        BOOL q = GetQueuedCompletionStatus(iocp, &bytes, &key, &got, 700);
        printf("packet %d: ok=%d err=%lu key=%lu which=%s bytes=%lu mask=%#lx\n", i, q, q ? 0 : GetLastError(),
               (unsigned long)key, got == &ov ? "wait" : got == &wov ? "write" : got ? "other" : "none", bytes, mask);
    }
    COMSTAT st; DWORD errs;
    ClearCommError(h, &errs, &st);
    printf("bytes waiting in the input queue: %lu\n", st.cbInQue);
    CloseHandle(h);
    return 0;
}
