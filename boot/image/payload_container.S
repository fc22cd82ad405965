# The payload container (XZ stream + u32 decoded length) inside the 32-bit
# part. PAYLOAD_FILE is set by the build.
        .section .note.GNU-stack, "", @progbits
        .section .payload, "a"
        .globl payload
        .hidden payload
payload:
        .incbin PAYLOAD_FILE
        .globl payload_end
        .hidden payload_end
payload_end:
