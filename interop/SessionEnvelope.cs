// One message as it travels in a sized envelope at the start of a fresh net.tcp session:
// the session-dictionary block with the strings new to this message, then the binary SOAP
// envelope.
//
// This stack's binary encoder leaves the session dictionary to its framing layer, which keeps
// the strings a connection has defined and prefixes each message with the new ones. So the
// bytes a peer really sends come from that layer's internal frame manager, reached here
// through reflection; a new manager per message is a fresh session.
using System;
using System.IO;
using System.Reflection;
using System.ServiceModel;
using System.ServiceModel.Channels;
using System.Xml;

namespace Tarn.Interop
{
    public static class SessionEnvelope
    {
        const byte SizedEnvelopeRecord = 0x06;
        const int DuplexMode = 2;
        const byte BinaryWithSessionDictionary = 0x08;
        const BindingFlags Internal = BindingFlags.Instance | BindingFlags.Public | BindingFlags.NonPublic;

        static readonly Type FrameManager = typeof(ServiceHost).Assembly.GetType(
            "System.ServiceModel.Channels.NetTcp.TcpBinaryFrameManager", true);
        static readonly MessageEncoderFactory Encoders = UnlimitedEncoding().CreateMessageEncoderFactory();

        // The payload of the sized envelope: dictionary block and envelope, without the record
        // byte and size that frame it.
        public static byte[] Write(Message message, bool serviceSide)
        {
            var framed = new MemoryStream();
            Invoke(NewFrameManager(framed, serviceSide), "WriteSizedMessage", message);
            byte[] bytes = framed.ToArray();
            int offset = 1;
            int size = ReadSize(bytes, ref offset);
            if (bytes[0] != SizedEnvelopeRecord || offset + size != bytes.Length)
                throw new InvalidDataException("the framing layer wrote an unexpected record");
            var payload = new byte[size];
            Array.Copy(bytes, offset, payload, 0, size);
            return payload;
        }

        // Reads a payload as Write returns it, through the same framing layer.
        public static Message Read(byte[] payload, bool serviceSide)
        {
            var framed = new MemoryStream();
            framed.WriteByte(SizedEnvelopeRecord);
            WriteSize(framed, payload.Length);
            framed.Write(payload, 0, payload.Length);
            framed.Position = 0;
            return (Message)Invoke(NewFrameManager(framed, serviceSide), "ReadSizedMessage");
        }

        // The binding's own limit on a message is 4 GB: no reader quota stands below it.
        static BinaryMessageEncodingBindingElement UnlimitedEncoding()
        {
            var encoding = new BinaryMessageEncodingBindingElement();
            XmlDictionaryReaderQuotas.Max.CopyTo(encoding.ReaderQuotas);
            return encoding;
        }

        static object NewFrameManager(Stream stream, bool serviceSide)
        {
            object manager = Activator.CreateInstance(FrameManager, Internal, null,
                new object[] { DuplexMode, stream, serviceSide }, null);
            FrameManager.GetProperty("Encoder", Internal).SetValue(manager, Encoders.CreateSessionEncoder());
            FrameManager.GetProperty("EncodingRecord", Internal).SetValue(manager, BinaryWithSessionDictionary);
            return manager;
        }

        static object Invoke(object manager, string method, params object[] arguments)
        {
            try {
                return FrameManager.GetMethod(method, Internal).Invoke(manager, arguments);
            } catch (TargetInvocationException failure) {
                throw failure.InnerException;
            }
        }

        // Sizes are 7-bit groups, least significant first, the top bit saying "more follows".
        static int ReadSize(byte[] bytes, ref int offset)
        {
            int size = 0;
            for (int shift = 0; offset < bytes.Length && shift < 35; shift += 7) {
                byte b = bytes[offset++];
                size |= (b & 0x7F) << shift;
                if ((b & 0x80) == 0)
                    return size;
            }
            throw new InvalidDataException("truncated envelope size");
        }

        static void WriteSize(Stream stream, int size)
        {
            for (; size >= 0x80; size >>= 7)
                stream.WriteByte((byte)(size | 0x80));
            stream.WriteByte((byte)size);
        }
    }
}
