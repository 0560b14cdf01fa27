/* The least a program can do for the same run as quorvel's: write the opening line, read 35
   characters from standard input through a 1,024-byte buffer, write the verdict line. The
   benchmark compares the two; it is built static, as the fastest such program would be.

   Built with -DREAD_METADATA it first finds the metadata file beside its own executable
   (Data/Metadata/global-metadata.dat), maps it and reads every 8-byte word of it once: the least
   that any program which checks its whole file before use must do. */
#include <unistd.h>

#ifdef READ_METADATA
#include <fcntl.h>
#include <limits.h>
#include <stdint.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#endif

static const char kOpening[] = "Quorvel is listening. Type the answer and press Enter:\r\n";
static const char kVerdict[] = "The gates stand open: your answer is true.\r\n";

#ifdef READ_METADATA
static const char kMetadata[] = "Data/Metadata/global-metadata.dat";

/* Where the words are added up, so that reading them cannot be left out. */
volatile uint64_t g_sum;

static int ReadMetadata(void) {
    char path[PATH_MAX + sizeof kMetadata];
    ssize_t length = readlink("/proc/self/exe", path, PATH_MAX);
    if (length <= 0 || length >= PATH_MAX) {
        return -1;
    }
    while (length > 0 && path[length - 1] != '/') {
        --length;
    }
    memcpy(path + length, kMetadata, sizeof kMetadata);
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    struct stat info;
    if (fstat(fd, &info) != 0 || info.st_size < 8) {
        close(fd);
        return -1;
    }
    size_t size = (size_t)info.st_size;
    const unsigned char* bytes = mmap(NULL, size, PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (bytes == MAP_FAILED) {
        return -1;
    }
    uint64_t sum = 0;
    for (size_t at = 0; at + 8 <= size; at += 8) {
        uint64_t word;
        memcpy(&word, bytes + at, sizeof word);
        sum += word;
    }
    g_sum = sum;
    return 0;
}

#endif

int main(void) {
    char buffer[1024];
    ssize_t have = 0;
    ssize_t used = 0;
    int characters = 0;
#ifdef READ_METADATA
    if (ReadMetadata() != 0) {
        static const char kError[] = "minimal_file: cannot read Data/Metadata/global-metadata.dat "
                                     "beside the executable\n";
        (void)!write(2, kError, sizeof kError - 1);
        return 1;
    }
#endif
    if (write(1, kOpening, sizeof kOpening - 1) < 0) {
        return 0;
    }
    while (characters < 35) {
        if (used == have) {
            have = read(0, buffer, sizeof buffer);
            if (have <= 0) {
                return 0;
            }
            used = 0;
        }
        /* A UTF-8 character starts at every byte that is not a continuation byte. */
        if ((buffer[used++] & 0xC0) != 0x80) {
            ++characters;
        }
    }
    if (write(1, kVerdict, sizeof kVerdict - 1) < 0) {
        return 0;
    }
    return 0;
}
