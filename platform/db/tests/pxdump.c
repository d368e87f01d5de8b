/* Prints a Paradox table as pxlib reads it, for the tests: a first line with the version, key
 * field count, autoincrement value and record count, a line of field "name:type:size", then one
 * line per record with the values separated by tabs. Blob fields print as "-"; values are raw
 * (dates as day numbers, times as milliseconds).
 * "pxdump --create FILE" writes a small unkeyed table instead (see CreateTable); "pxdump --keyed
 * FILE KEY..." a keyed table in the order the keys are given (see CreateKeyed); "pxdump --index
 * DB PX" reads the primary index (or a secondary index's .Ynn over its .Xnn), prints "levels root
 * entries" and the records found through it. "pxdump --each FILE..." prints many tables in one run
 * (pxlib's libraries take longer to load than a small table to read): before each a line "\001
 * FILE", after each that was read whole a line "\001 END". "pxdump --set FILE KEY FIELD VALUE" writes, as a till
 * would, VALUE into the long integer field number FIELD (from 0) of the record whose first field, a
 * long integer, is KEY, in place; it fails when there is none. */
#include <paradox.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* NAME A10, QTY long, PRICE number, DAY date, OK logical, N short, AMOUNT BCD 2; three rows, the
 * last one blank. */
static int CreateTable(const char *path)
{
    pxdoc_t *doc = PX_new();
    pxfield_t *f = doc->malloc(doc, 7 * sizeof(pxfield_t), "fields");
    const char *names[] = {"NAME", "QTY", "PRICE", "DAY", "OK", "N", "AMOUNT"};
    const char types[] = {pxfAlpha, pxfLong, pxfNumber, pxfDate, pxfLogical, pxfShort, pxfBCD};
    const int sizes[] = {10, 4, 8, 4, 1, 2, 2};
    for (int i = 0; i < 7; ++i) {
        f[i].px_fname = PX_strdup(doc, names[i]);
        f[i].px_ftype = types[i];
        f[i].px_flen = sizes[i];
        f[i].px_fdc = 0;
    }
    f[6].px_fdc = 2;
    f[6].px_flen = 17;
    if (PX_create_file(doc, f, 7, path, pxfFileTypNonIndexDB) < 0)
        return 1;
    PX_set_parameter(doc, "codepage", "1252");
    char data[10 + 4 + 8 + 4 + 1 + 2 + 17];
    for (int r = 0; r < 3; ++r) {
        memset(data, 0, sizeof data);
        if (r < 2) {
            PX_put_data_alpha(doc, data, 10, r ? "Bread" : "Milk");
            PX_put_data_long(doc, data + 10, 4, r ? -7 : 42);
            PX_put_data_double(doc, data + 14, 8, r ? -0.25 : 1234.5);
            PX_put_data_long(doc, data + 22, 4, PX_GregorianToSdn(2024, 2, 29 - r) - 1721425);
            PX_put_data_byte(doc, data + 26, 1, r ? 0 : 1);
            PX_put_data_short(doc, data + 27, 2, r ? -3 : 300);
            PX_put_data_bcd(doc, data + 29, 2, r ? "-12.50" : "99.99");
        }
        if (PX_put_record(doc, data) < 0)
            return 1;
    }
    PX_close(doc);
    PX_delete(doc);
    return 0;
}

/* ID long (the key), NAME A10 ("n" and the key): one record per key, stored in the order given, as
 * pxlib appends to keyed tables. */
static int CreateKeyed(const char *path, int count, char **keys)
{
    pxdoc_t *doc = PX_new();
    pxfield_t *f = doc->malloc(doc, 2 * sizeof(pxfield_t), "fields");
    f[0].px_fname = PX_strdup(doc, "ID");
    f[0].px_ftype = pxfLong;
    f[0].px_flen = 4;
    f[0].px_fdc = 0;
    f[1].px_fname = PX_strdup(doc, "NAME");
    f[1].px_ftype = pxfAlpha;
    f[1].px_flen = 10;
    f[1].px_fdc = 0;
    if (PX_create_file(doc, f, 2, path, pxfFileTypIndexDB) < 0)
        return 1;
    PX_set_parameter(doc, "codepage", "1252");
    PX_set_value(doc, "numprimkeys", 1);
    char data[14];
    char name[16];
    for (int i = 0; i < count; ++i) {
        const long key = strtol(keys[i], NULL, 10);
        memset(data, 0, sizeof data);
        PX_put_data_long(doc, data, 4, key);
        snprintf(name, sizeof name, "n%ld", key);
        PX_put_data_alpha(doc, data + 4, 10, name);
        if (PX_put_record(doc, data) < 0)
            return 1;
    }
    PX_close(doc);
    PX_delete(doc);
    return 0;
}

static int Dump(pxdoc_t *doc);

static int SetLong(const char *path, long key, int field, long value)
{
    pxdoc_t *doc = PX_new();
    if (!doc || PX_open_file(doc, path) < 0)
        return 1;
    pxfield_t *f = PX_get_fields(doc);
    const int fields = PX_get_num_fields(doc);
    if (field < 0 || field >= fields || f[0].px_ftype != pxfLong || f[field].px_ftype != pxfLong)
        return 2;
    int offset = 0;
    for (int i = 0; i < field; ++i)
        offset += f[i].px_ftype == pxfBCD ? 17 : f[i].px_flen;
    char *data = malloc((size_t)PX_get_recordsize(doc));
    for (int r = 0; r < PX_get_num_records(doc); ++r) {
        long stored = 0;
        if (!PX_get_record(doc, r, data) || PX_get_data_long(doc, data, 4, &stored) < 0 || stored != key)
            continue;
        PX_put_data_long(doc, data + offset, 4, (int)value);
        const int written = PX_put_recordn(doc, data, r);
        free(data);
        PX_close(doc);
        return written < 0 ? 3 : 0;
    }
    free(data);
    return 4;
}

int main(int argc, char **argv)
{
    PX_boot();
    if (argc == 3 && strcmp(argv[1], "--create") == 0)
        return CreateTable(argv[2]);
    if (argc == 6 && strcmp(argv[1], "--set") == 0)
        return SetLong(argv[2], atol(argv[3]), atoi(argv[4]), atol(argv[5]));
    if (argc >= 3 && strcmp(argv[1], "--keyed") == 0)
        return CreateKeyed(argv[2], argc - 3, argv + 3);
    if (argc == 4 && strcmp(argv[1], "--index") == 0) {
        pxdoc_t *doc = PX_new();
        pxdoc_t *index = PX_new();
        if (PX_open_file(doc, argv[2]) < 0 || PX_open_file(index, argv[3]) < 0)
            return 1;
        /* pxlib reads only .PX files as indexes of keyed .DB files; a .Ynn or .YGn has the same
         * layout, over an .Xnn or .XGn keyed on the index fields. */
        if (index->px_head->px_filetype == pxfFileTypSecIndex || index->px_head->px_filetype == pxfFileTypSecIndexG)
            index->px_head->px_filetype = pxfFileTypPrimIndex;
        const int type = doc->px_head->px_filetype;
        if (type == pxfFileTypNonIncSecIndex || type == pxfFileTypIncSecIndex || type == pxfFileTypNonIncSecIndexG
            || type == pxfFileTypIncSecIndexG)
            doc->px_head->px_filetype = pxfFileTypIndexDB;
        if (PX_read_primary_index(index) < 0 || PX_add_primary_index(doc, index) < 0)
            return 3;
        printf("%d %d %d\n", index->px_head->px_numindexlevels, index->px_head->px_indexroot,
               index->px_head->px_numrecords);
        return Dump(doc);
    }
    if (argc >= 2 && strcmp(argv[1], "--each") == 0) {
        for (int i = 2; i < argc; ++i) {
            printf("\001 %s\n", argv[i]);
            pxdoc_t *doc = PX_new();
            if (doc && PX_open_file(doc, argv[i]) >= 0) {
                if (Dump(doc) == 0)
                    printf("\001 END\n");
            } else if (doc) {
                PX_delete(doc);
            }
            fflush(stdout);
        }
        return 0;
    }
    if (argc != 2)
        return 2;
    pxdoc_t *doc = PX_new();
    if (!doc || PX_open_file(doc, argv[1]) < 0)
        return 1;
    return Dump(doc);
}

static int Dump(pxdoc_t *doc)
{
    PX_set_targetencoding(doc, "UTF-8");
    pxhead_t *head = doc->px_head;
    const int fields = PX_get_num_fields(doc);
    const int records = PX_get_num_records(doc);
    printf("%d %d %d %d\n", head->px_fileversion, head->px_primarykeyfields, head->px_autoinc, records);
    pxfield_t *f = PX_get_fields(doc);
    for (int i = 0; i < fields; ++i)
        printf("%s%s:%d:%d", i ? "\t" : "", f[i].px_fname, f[i].px_ftype, f[i].px_flen);
    printf("\n");
    char *data = malloc((size_t)head->px_recordsize);
    for (int r = 0; r < records; ++r) {
        if (!PX_get_record(doc, r, data))
            return 1;
        int offset = 0;
        for (int i = 0; i < fields; ++i) {
            char *p = data + offset;
            const int len = f[i].px_flen;
            long l = 0;
            short s = 0;
            double d = 0;
            char c = 0;
            char *text = NULL;
            if (i)
                printf("\t");
            switch (f[i].px_ftype) {
            case pxfAlpha:
                if (PX_get_data_alpha(doc, p, len, &text) > 0) {
                    printf("%s", text);
                    doc->free(doc, text);
                }
                break;
            case pxfDate: case pxfLong: case pxfTime: case pxfAutoInc:
                PX_get_data_long(doc, p, len, &l);
                printf("%ld", l);
                break;
            case pxfShort:
                PX_get_data_short(doc, p, len, &s);
                printf("%d", s);
                break;
            case pxfCurrency: case pxfNumber: case pxfTimestamp:
                PX_get_data_double(doc, p, len, &d);
                printf("%.4f", d);
                break;
            case pxfLogical:
                PX_get_data_byte(doc, p, len, &c);
                printf("%d", c);
                break;
            case pxfBCD:
                if (PX_get_data_bcd(doc, (unsigned char *)p, len, &text) > 0) {
                    printf("%s", text);
                    doc->free(doc, text);
                }
                break;
            default:
                printf("-");
            }
            offset += f[i].px_ftype == pxfBCD ? 17 : len;
        }
        printf("\n");
    }
    free(data);
    PX_close(doc);
    PX_delete(doc);
    return 0;
}
