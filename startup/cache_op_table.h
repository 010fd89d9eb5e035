/*
 * Layout of a row of cpu_cache_op_table: the MIDR value and mask, then one
 * instruction per operation (a relative branch to the family routine, or a
 * return). Shared by the assembly and by the cache harness, which reads the
 * table.
 */
#ifndef VORNA_CACHE_OP_TABLE_H
#define VORNA_CACHE_OP_TABLE_H

#define CACHE_ROW_SIZE 20
#define CACHE_ROW_MIDR_VALUE 0
#define CACHE_ROW_MIDR_MASK 4
#define CACHE_SLOT_ENABLE 8
#define CACHE_SLOT_DISABLE 12
#define CACHE_SLOT_FLUSH 16
#define CACHE_ROW_COUNT 19

#endif
