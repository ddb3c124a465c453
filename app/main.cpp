// Quillmark: indexes of the national topographic map sheets of China.
#include <sys/resource.h>

#include "app/unCreateTessarRg.h"
#include "gis/layers/GisSymbol.h"

int main() {
    // Layers on FAT and FUSE hold their files open: as many as the system lets a process have, not the
    // default 1,024.
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
    Application->Initialize();
    // The symbol list outlives every window; it is made before the first one.
    GisSymbolList();
    RegisterAppClasses();
    Application->CreateForm(frmCreateTessarRg);
    Application->Run();
    return 0;
}
