// Simple, seeded damage to a file's bytes: flipped bits, bytes a text format
// gives meaning to, cut files, dropped or repeated stretches, and numbers a
// reader must not trust. Shared by the replay driver of the fuzz targets and
// the mutation test of the document readers.
#pragma once

#include <QByteArray>

#include <random>

inline QByteArray mutateBytes(QByteArray bytes, std::mt19937& rng)
{
    auto pick = [&](int n) { return n <= 0 ? 0 : int(std::uniform_int_distribution<int>(0, n - 1)(rng)); };
    const int steps = 1 + pick(4);
    for (int s = 0; s < steps && !bytes.isEmpty(); ++s) {
        switch (pick(6)) {
        case 0: { // flip one bit
            const int at = pick(bytes.size());
            bytes[at] = char(bytes[at] ^ (1 << pick(8)));
            break;
        }
        case 1: { // a byte the format gives meaning to
            static const char special[] = {'\r', '\n', '-', ':', '"', '(', ')', '<', '>', '0', '9', '\0', '\xff'};
            bytes[pick(bytes.size())] = special[pick(sizeof special)];
            break;
        }
        case 2: // cut the file short
            bytes.truncate(pick(bytes.size()));
            break;
        case 3: { // drop or repeat a stretch
            const int at = pick(bytes.size()), length = 1 + pick(64);
            if (pick(2))
                bytes.remove(at, length);
            else
                bytes.insert(at, bytes.mid(at, length));
            break;
        }
        default: { // replace a number with one a reader must not trust
            static const char* numbers[] = {"0", "4294967295", "2147483647", "-1", "65537", "99999999999",
                                            "1e308", "nan"};
            int at = pick(bytes.size());
            while (at < bytes.size() && !(bytes[at] >= '0' && bytes[at] <= '9'))
                ++at;
            int end = at;
            while (end < bytes.size() && bytes[end] >= '0' && bytes[end] <= '9')
                ++end;
            if (at < bytes.size())
                bytes.replace(at, end - at, numbers[pick(int(sizeof numbers / sizeof numbers[0]))]);
            break;
        }
        }
    }
    return bytes;
}
