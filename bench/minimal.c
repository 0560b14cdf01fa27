/* The least a program can do for the same run as quorvel's: write the opening line, read 35
   characters from standard input through a 1,024-byte buffer, write the verdict line. The
   benchmark compares the two; it is built static, as the fastest such program would be. */
#include <unistd.h>

static const char kOpening[] = "Quorvel is listening. Type the answer and press Enter:\r\n";
static const char kVerdict[] = "The gates stand open: your answer is true.\r\n";

int main(void) {
    char buffer[1024];
    ssize_t have = 0;
    ssize_t used = 0;
    int characters = 0;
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
